// Making a directory and listing one, the same way on every host.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "util/error.h"
#include "vardoutil/fs/path_error.h"

namespace vardoutil {

// Creates one directory with the given permission bits (before the umask); an existing directory is
// accepted as it is. Fails with "mkdir <path>: <reason>".
util::Result<> MakeDir(const std::filesystem::path& path, std::filesystem::perms mode,
                       ReasonCase reasonCase = ReasonCase::kLower);

// The names in a directory ("." and ".." left out) as text, in ascending byte order of their UTF-8 form,
// the same order on every host. Fails with "open <path>: <reason>" (or "readdir").
util::Result<std::vector<std::string>> ListDirectory(const std::filesystem::path& path);

}  // namespace vardoutil
