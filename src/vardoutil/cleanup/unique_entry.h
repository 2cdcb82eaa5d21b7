// A new entry under a name nobody else has taken, for files and directories that several runs (or
// several users, in the system's temporary directory) may want to make side by side.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "util/error.h"
#include "vardoutil/cleanup/remove_on_exit.h"

namespace vardoutil {

// Makes an entry with make under the names that nameFor gives for attempts 0, 1, ... until one is not
// taken (make returns false for a taken name, as CreatePrivateDir and CreateNewFile do). The result owns
// the entry; it owns nothing when all of the attempts met a taken name, which the caller words. A failure
// of make is returned as it came.
util::Result<RemoveOnExit> MakeUniqueEntry(const std::function<std::filesystem::path(std::uint64_t attempt)>& nameFor,
                                           std::uint64_t attempts,
                                           util::Result<bool> (*make)(const std::filesystem::path&));

// A random number below bound, for names that must not be guessed ahead by another process.
std::uint64_t RandomBelow(std::uint64_t bound);

}  // namespace vardoutil
