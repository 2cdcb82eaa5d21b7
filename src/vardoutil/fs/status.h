// What is at a path: the status queries every library asks.
#pragma once

#include <filesystem>

#include "util/error.h"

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

}  // namespace vardoutil
