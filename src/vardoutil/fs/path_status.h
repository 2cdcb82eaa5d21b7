// What the archive writer needs to know of an entry: its kind, permission bits, size and time, and a
// symbolic link's target, with messages in the form "<operation> <path>: <reason>".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "util/error.h"

namespace vardoutil {

enum class FileKind { kRegular, kDirectory, kSymlink, kCharDevice, kBlockDevice, kFifo, kSocket, kOther };

// What an entry's status says, taken without following a symbolic link (on Windows, with the link followed,
// as the C runtime's status has always taken it there).
struct PathStatus {
  FileKind kind = FileKind::kOther;
  std::uint32_t mode = 0;  // permission bits with set-user-ID, set-group-ID and sticky
  std::uint64_t size = 0;
  std::int64_t mtimeSeconds = 0;
  std::int64_t mtimeNanoseconds = 0;  // 0 <= n < 1e9, also before 1970
};

util::Result<PathStatus> LstatPath(const std::filesystem::path& path);
util::Result<std::string> ReadLinkTarget(const std::filesystem::path& path);

}  // namespace vardoutil
