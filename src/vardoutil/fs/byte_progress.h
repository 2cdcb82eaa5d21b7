// Byte counters that a long operation bumps as it goes and a display on another thread reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace vardoutil {

struct ByteProgress {
  std::atomic<std::uint64_t> total{0};  // what the operation will handle, once known
  std::atomic<std::uint64_t> done{0};
};

// The bytes of the regular files at and below paths, symbolic links not followed. What cannot be read
// counts nothing: this only sizes a progress display, and the operation itself reports the failure.
std::uint64_t RegularFileBytes(const std::vector<std::filesystem::path>& paths);

}  // namespace vardoutil
