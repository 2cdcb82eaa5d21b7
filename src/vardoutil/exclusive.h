// Creating files and directories that must be new or carry given permission bits, and removing trees.
#pragma once

#include <filesystem>
#include <string_view>

#include "util/error.h"

namespace vardoutil {

// Creates a directory only the owner can enter; false (and no error) when the name is already taken.
util::Result<bool> CreatePrivateDir(const std::filesystem::path& path);

// Creates a new, empty file (0666 before the umask); false (and no error) when the name is already taken.
util::Result<bool> CreateNewFile(const std::filesystem::path& path);

// Creates one directory with the given permission bits (before the umask); an existing directory is
// accepted as it is.
util::Result<> MakeDir(const std::filesystem::path& path, std::filesystem::perms mode);

// Creates a new private directory in the system's temporary directory whose name is prefix followed by a
// random number.
util::Result<std::filesystem::path> MakeTempDir(std::string_view prefix);

// Removes a tree with everything in it, directories whose permission bits keep their owner out included.
// Failures are not reported.
void RemoveTree(const std::filesystem::path& path);

}  // namespace vardoutil
