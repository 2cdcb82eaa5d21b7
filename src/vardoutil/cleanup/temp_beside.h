// A file of the run's own beside the file it is to become, so that two runs writing the same file cannot
// interleave their bytes, under a name that fits wherever the final name fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "util/error.h"
#include "vardoutil/cleanup/remove_on_exit.h"

namespace vardoutil {

// Creates a new, empty file beside target under TempNameBeside's name with a random number. It goes again
// unless it is kept (renamed onto target, say).
util::Result<RemoveOnExit> CreateTempBeside(const std::filesystem::path& target);

// The temporary name for target and number in a directory whose names hold at most nameLimit units:
// target's name followed by ".<number>.tmp". Where that does not fit but target's name does, the end of
// target's name gives way to the suffix, whole characters at a time, so that the temporary name is no
// longer than target's and still begins like it. A target whose name does not fit either keeps the full
// temporary name, and creating it fails as creating target would.
std::filesystem::path TempNameBeside(const std::filesystem::path& target, std::uint64_t number,
                                     std::size_t nameLimit);

// The most units a name may hold in dir: bytes on POSIX hosts, as the file system there says, and UTF-16
// units on Windows.
std::size_t NameLimitIn(const std::filesystem::path& dir);

}  // namespace vardoutil
