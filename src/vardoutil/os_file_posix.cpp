// POSIX side of the writer's file-system calls: open/read/write, lstat, readlink.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "vardoutil/copy_posix.h"
#include "vardoutil/os_file.h"
#include "vardoutil/path_error.h"
#include "vardoutil/path_text.h"

namespace vardoutil {
namespace {

// Wraps raw POSIX descriptors and path queries, turning each failed call's errno into an error
// that names the operation and the path. An OsFile comes from Create or OpenRead, carries its
// path's text for later messages, and is the sole owner of its descriptor until Close or
// destruction. LstatPath and ReadLinkTarget work on paths alone and share no state with it.
util::Error systemError(std::string_view operation, const std::string& name, int error) {
  return OperationError(operation, name, ErrnoCode(error));
}

}  // namespace

// The source is left with -1, so its destructor closes nothing and the descriptor has one owner.
OsFile::OsFile(OsFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, as its number would otherwise be lost; a failure
    // of that close is not reported.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

OsFile::~OsFile() {
  if (fd_ >= 0) ::close(fd_);
}

util::Result<OsFile> OsFile::Create(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return util::Fail(PathError("open", path, ErrnoCode(errno)));
  return OsFile(fd, PathText(path));
}

util::Result<OsFile> OsFile::OpenRead(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return util::Fail(PathError("open", path, ErrnoCode(errno)));
  return OsFile(fd, PathText(path));
}

util::Result<std::size_t> OsFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    // A signal that arrives before any data is read yields EINTR, and the loop simply tries again.
    if (errno != EINTR) return util::Fail(systemError("read", name_, errno));
  }
}

util::Result<> OsFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return util::Fail(systemError("write", name_, errno));
    }
    // write may accept fewer bytes than asked, so the loop drops what was taken and goes on with
    // the rest.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

util::Result<> OsFile::Close() {
  // The descriptor is given up before the call, so neither the destructor nor a second Close can
  // close the number again, even when close fails.
  const int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::close(fd) != 0) return util::Fail(systemError("close", name_, errno));
  return {};
}

util::Result<PathStatus> LstatPath(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return util::Fail(PathError("lstat", path, ErrnoCode(errno)));
  PathStatus status;
  status.kind = KindOfMode(info.st_mode);
  // The mask drops the file-type bits: 0100644 becomes 0644.
  status.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  status.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  status.mtimeSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  status.mtimeNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return status;
}

util::Result<std::string> ReadLinkTarget(const std::filesystem::path& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t got = ::readlink(path.c_str(), target.data(), target.size());
    if (got < 0) return util::Fail(PathError("readlink", path, ErrnoCode(errno)));
    // readlink cuts a long target silently, so a completely filled buffer may hold only a part. A
    // 256-byte target fills the first buffer and is read again with 512.
    if (static_cast<std::size_t>(got) < target.size()) {
      target.resize(static_cast<std::size_t>(got));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace vardoutil
