// File-system queries and plain operations shared by the libraries.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "util/error.h"
#include "vardoutil/path_error.h"

namespace vardoutil {

enum class FollowLinks { kNo, kYes };
enum class EntryType { kMissing, kDirectory, kSymlink, kOther };

// What is at path; with FollowLinks::kYes a symbolic link is taken for what it leads to (kMissing when that
// does not exist). Only the absence of the entry is kMissing; another failure to read the status is
// "stat <path>: <reason>".
util::Result<EntryType> EntryTypeOf(const std::filesystem::path& path, FollowLinks follow);

// True unless the path's status (following symbolic links) says it does not exist: an entry of any kind
// counts, and so does a path whose status cannot be read for another reason.
bool IsFileExist(const std::filesystem::path& path);

// Creates one directory with the given permission bits (before the umask); an existing directory is
// accepted as it is. Fails with "mkdir <path>: <reason>".
util::Result<> MakeDir(const std::filesystem::path& path, std::filesystem::perms mode,
                       ReasonCase reasonCase = ReasonCase::kLower);

// The names in a directory ("." and ".." left out) as text, in ascending byte order of their UTF-8 form,
// the same order on every host. Fails with "open <path>: <reason>" (or "readdir").
util::Result<std::vector<std::string>> ListDirectory(const std::filesystem::path& path);

}  // namespace vardoutil
