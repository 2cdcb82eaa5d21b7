// Windows side of the writer's file-system calls: CRT file descriptors for data, std::filesystem for
// status and links; modes are what the platform reports.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <system_error>
#include <utility>

#include "vardoutil/os_file.h"
#include "vardoutil/path_error.h"
#include "vardoutil/path_text.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

util::Error errnoError(std::string_view operation, const std::string& name, int error) {
  return OperationError(operation, name, ErrnoCode(error));
}

FileKind kindOf(fs::file_type type) {
  switch (type) {
    case fs::file_type::regular: return FileKind::kRegular;
    case fs::file_type::directory: return FileKind::kDirectory;
    case fs::file_type::symlink: return FileKind::kSymlink;
    case fs::file_type::character: return FileKind::kCharDevice;
    case fs::file_type::block: return FileKind::kBlockDevice;
    case fs::file_type::fifo: return FileKind::kFifo;
    case fs::file_type::socket: return FileKind::kSocket;
    default: return FileKind::kOther;
  }
}

}  // namespace

OsFile::OsFile(OsFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

OsFile::~OsFile() {
  if (fd_ >= 0) ::_close(fd_);
}

util::Result<OsFile> OsFile::Create(const fs::path& path) {
  int fd = -1;
  const errno_t error = ::_wsopen_s(&fd, path.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                                    _SH_DENYNO, _S_IREAD | _S_IWRITE);
  if (error != 0) return util::Fail(errnoError("open", PathText(path), error));
  return OsFile(fd, PathText(path));
}

util::Result<OsFile> OsFile::OpenRead(const fs::path& path) {
  int fd = -1;
  const errno_t error =
      ::_wsopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD);
  if (error != 0) return util::Fail(errnoError("open", PathText(path), error));
  return OsFile(fd, PathText(path));
}

util::Result<std::size_t> OsFile::Read(char* buffer, std::size_t size) {
  const auto chunk = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
  const int got = ::_read(fd_, buffer, chunk);
  if (got < 0) return util::Fail(errnoError("read", name_, errno));
  return static_cast<std::size_t>(got);
}

util::Result<> OsFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int put = ::_write(fd_, bytes.data(), chunk);
    if (put < 0) return util::Fail(errnoError("write", name_, errno));
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

util::Result<> OsFile::Close() {
  const int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::_close(fd) != 0) return util::Fail(errnoError("close", name_, errno));
  return {};
}

util::Result<PathStatus> LstatPath(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error) return util::Fail(PathError("lstat", path, error));
  PathStatus result;
  result.kind = kindOf(status.type());
  result.mode = static_cast<std::uint32_t>(status.permissions() & fs::perms::mask);
  if (result.kind == FileKind::kRegular) {
    result.size = fs::file_size(path, error);
    if (error) return util::Fail(PathError("lstat", path, error));
  }
  const fs::file_time_type written = fs::last_write_time(path, error);
  if (error) return util::Fail(PathError("lstat", path, error));
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::file_clock::to_sys(written).time_since_epoch());
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  result.mtimeSeconds = seconds.count();
  result.mtimeNanoseconds = (sinceEpoch - seconds).count();
  return result;
}

util::Result<std::string> ReadLinkTarget(const fs::path& path) {
  std::error_code error;
  const fs::path target = fs::read_symlink(path, error);
  if (error) return util::Fail(PathError("readlink", path, error));
  return PathText(target);
}

}  // namespace vardoutil
