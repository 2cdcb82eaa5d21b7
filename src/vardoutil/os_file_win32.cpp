// Windows side of the writer's file-system calls: CRT file descriptors for data, std::filesystem for
// status, links and listings; modes are what the platform reports.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <system_error>
#include <utility>

#include "util/format.h"
#include "util/text.h"
#include "vardoutil/os_file.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

util::Error systemError(std::string_view operation, const std::string& path, const std::string& why) {
  std::string reason = util::ReasonText(why);
  // Windows texts end in ".\r\n" or "."; a message here is one line.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
    reason.pop_back();
  }
  return util::Error(util::Format("%s %s: %s", operation, path, reason));
}

util::Error errnoError(std::string_view operation, const std::string& path, int error) {
  return systemError(operation, path, std::strerror(error));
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

std::string PathText(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path PathFromText(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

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
  if (error) return util::Fail(systemError("lstat", PathText(path), error.message()));
  PathStatus result;
  result.kind = kindOf(status.type());
  result.mode = static_cast<std::uint32_t>(status.permissions() & fs::perms::mask);
  if (result.kind == FileKind::kRegular) {
    result.size = fs::file_size(path, error);
    if (error) return util::Fail(systemError("lstat", PathText(path), error.message()));
  }
  const fs::file_time_type written = fs::last_write_time(path, error);
  if (error) return util::Fail(systemError("lstat", PathText(path), error.message()));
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
  if (error) return util::Fail(systemError("readlink", PathText(path), error.message()));
  return PathText(target);
}

util::Result<std::vector<std::string>> ListDirectory(const fs::path& path) {
  std::error_code error;
  fs::directory_iterator it(path, error);
  std::vector<std::string> names;
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    names.push_back(PathText(it->path().filename()));
  }
  if (error) return util::Fail(systemError("open", PathText(path), error.message()));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vardoutil
