// Creating a file or a directory that must be new: a name already taken is told apart from a failure, so
// that a caller can choose another.
#pragma once

#include <filesystem>

#include "util/error.h"

namespace vardoutil {

// Creates a directory only the owner can enter; false (and no error) when the name is already taken.
util::Result<bool> CreatePrivateDir(const std::filesystem::path& path);

// Creates a new, empty file (0666 before the umask); false (and no error) when the name is already taken.
util::Result<bool> CreateNewFile(const std::filesystem::path& path);

}  // namespace vardoutil
