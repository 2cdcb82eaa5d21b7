// Putting a finished file in place: its data on the disk first, then a rename that replaces the old one in
// one step, so that a crash leaves the old file or the new one, never a part of either.
#pragma once

#include <filesystem>
#include <system_error>

#include "util/error.h"

namespace vardoutil {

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
