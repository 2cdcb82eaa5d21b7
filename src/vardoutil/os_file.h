// The file-system calls the archive writer needs, with messages in the form "<operation> <path>: <reason>".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "util/error.h"
#include "vardoutil/byte_sink.h"

namespace vardoutil {

// An open file descriptor; closed on destruction when Close was not called.
class OsFile final : public ByteSink {
 public:
  // Read-write, created with 0666 before the umask, truncated when it exists.
  static util::Result<OsFile> Create(const std::filesystem::path& path);
  static util::Result<OsFile> OpenRead(const std::filesystem::path& path);

  OsFile(OsFile&& other) noexcept;
  OsFile& operator=(OsFile&& other) noexcept;
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;
  ~OsFile() override;

  // Reads up to size bytes; 0 means the end of the file.
  util::Result<std::size_t> Read(char* buffer, std::size_t size);
  util::Result<> Write(std::string_view bytes) override;
  util::Result<> Close();

 private:
  OsFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

  int fd_ = -1;
  std::string name_;
};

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
