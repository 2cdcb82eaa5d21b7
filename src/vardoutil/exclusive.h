// Creating files and directories that must be new or carry given permission bits, putting finished files
// in place, and removing trees.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "util/error.h"
#include "vardoutil/interrupt.h"

namespace vardoutil {

// Creates a directory only the owner can enter; false (and no error) when the name is already taken.
util::Result<bool> CreatePrivateDir(const std::filesystem::path& path);

// Creates a new, empty file (0666 before the umask); false (and no error) when the name is already taken.
util::Result<bool> CreateNewFile(const std::filesystem::path& path);

// Creates a new private directory in the system's temporary directory whose name is prefix followed by a
// random number; it goes, with everything in it, when the owner returned goes out of scope.
util::Result<RemoveOnExit> MakeTempDir(std::string_view prefix);

// Removes an entry, and a directory with everything below it, directories whose permission bits keep
// their owner out included; a link goes, never what it points to. It holds few descriptors whatever the
// depth, and goes on until the entry is really gone even while a writer still adds to the tree. A path
// that does not exist is no failure. Fails with "remove <path>: <reason>".
util::Result<> RemoveTree(const std::filesystem::path& path);

// Writes a file's data to the disk ("fsync <path>: <reason>").
util::Result<> SyncFile(const std::filesystem::path& path);

// Writes a directory's entries to the disk, where the host can ("fsync <path>: <reason>").
util::Result<> SyncDirectory(const std::filesystem::path& path);

// Renames from to to, replacing a file at to in one step ("rename <from> <to>: <reason>").
util::Result<> RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames from to to only if nothing exists at to, an empty directory included (which a plain rename
// would replace on POSIX hosts); the error is the system's.
std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vardoutil
