// Test fixtures for copies that must refuse what is not a file: named pipes, sockets and device nodes
// made on demand, and sparse files. POSIX only.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "vardoutil/fs/path_status.h"

namespace test_support {

// One of each kind that a copy refuses, with the words that follow its path in the refusal.
struct SpecialFileCase {
  const char* name;
  vardoutil::FileKind kind;
  const char* says;
};
inline constexpr SpecialFileCase kSpecialFiles[] = {
    {"pipe", vardoutil::FileKind::kFifo, " is a named pipe"},
    {"socket", vardoutil::FileKind::kSocket, " is a socket"},
    {"zero", vardoutil::FileKind::kCharDevice, " is a character device"},
};

// Returns false when the system refuses.
inline bool TryMakeSpecialFile(const std::filesystem::path& path, vardoutil::FileKind kind) {
  switch (kind) {
    case vardoutil::FileKind::kFifo: return ::mkfifo(path.c_str(), 0644) == 0;
    case vardoutil::FileKind::kCharDevice: return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    case vardoutil::FileKind::kSocket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.native().size() >= sizeof address.sun_path) return false;
      std::strcpy(address.sun_path, path.c_str());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      if (fd >= 0) ::close(fd);
      return bound;
    }
    default: return false;
  }
}

// Makes a named pipe, a socket or a character device (/dev/zero's numbers) at path. When the system
// refuses, as it refuses a device node to an unprivileged user, says so and returns false: the caller
// leaves the case out.
inline bool MakeSpecialFile(const std::filesystem::path& path, vardoutil::FileKind kind) {
  if (TryMakeSpecialFile(path, kind)) return true;
  std::cerr << "cannot make " << path << " here, case left out\n";
  return false;
}

// A file of the given size that holds data only at the given offsets; the rest is holes.
struct SparseLayout {
  off_t size;
  std::vector<std::pair<off_t, std::string>> data;
};

inline bool WriteSparseFile(const std::filesystem::path& path, const SparseLayout& layout) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool written = ::ftruncate(fd, layout.size) == 0;
  for (const auto& [offset, bytes] : layout.data) {
    written = written && ::pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
  }
  return ::close(fd) == 0 && written;
}

// Bytes the file takes on disk.
inline off_t AllocatedBytes(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_blocks * 512 : -1;
}

}  // namespace test_support
