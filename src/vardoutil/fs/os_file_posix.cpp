// Files for the archive writer and its readers on POSIX hosts.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "vardoutil/fs/os_file.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {
namespace {

// Backs OsFile with a POSIX descriptor. Create, CreateNew and OpenRead differ only in the flags
// and mode they hand to openDescriptor, and keep the path's text so that later failures can still
// name the file. Read, Write and WriteAt repeat a call that a signal interrupted; Close does not.
util::Error namedError(std::string_view operation, const std::string& name, int error) {
  return OperationError(operation, name, ErrnoCode(error));
}

// open(2), never inherited, again when a signal interrupted it.
util::Result<UniqueFd> openDescriptor(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return UniqueFd(fd);
    if (errno != EINTR) return util::Fail(PathError("open", path, ErrnoCode(errno)));
  }
}

}  // namespace

void CloseFd(int fd) noexcept { (void)::close(fd); }

util::Result<OsFile> OsFile::Create(const std::filesystem::path& path) {
  TRY_ASSIGN(UniqueFd fd, openDescriptor(path, O_RDWR | O_CREAT | O_TRUNC, 0666));
  return OsFile(std::move(fd), PathText(path));
}

util::Result<OsFile> OsFile::CreateNew(const std::filesystem::path& path) {
  // O_EXCL makes the check for an existing name and the creation one step, so two creators cannot
  // both succeed.
  TRY_ASSIGN(UniqueFd fd, openDescriptor(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
  return OsFile(std::move(fd), PathText(path));
}

util::Result<OsFile> OsFile::OpenRead(const std::filesystem::path& path) {
  TRY_ASSIGN(UniqueFd fd, openDescriptor(path, O_RDONLY));
  return OsFile(std::move(fd), PathText(path));
}

util::Result<std::size_t> OsFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_.Get(), buffer, size);
    // A short count is returned as it is; a caller that needs all size bytes has to call again.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return util::Fail(namedError("read", name_, errno));
  }
}

util::Result<> OsFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd_.Get(), bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return util::Fail(namedError("write", name_, errno));
    }
    // write may take less than it was offered: with 4 of 10 bytes taken, the next turn offers the
    // last 6.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

util::Result<> OsFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    // pwrite leaves the descriptor's position alone, so the next Write goes on where the last one
    // ended.
    const ssize_t put = ::pwrite(fd_.Get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (put < 0) {
      if (errno == EINTR) continue;
      return util::Fail(namedError("write", name_, errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
    offset += static_cast<std::uint64_t>(put);
  }
  return {};
}

util::Result<> OsFile::Close() {
  // Taken out of fd_ before closing, so that destruction cannot close the same number again, even
  // after a failure.
  const int fd = fd_.Release();
  if (fd >= 0 && ::close(fd) != 0) return util::Fail(namedError("close", name_, errno));
  return {};
}

}  // namespace vardoutil
