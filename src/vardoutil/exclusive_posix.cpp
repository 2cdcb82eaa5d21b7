// Exclusive creation, creation with a mode and putting files in place on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "vardoutil/exclusive.h"
#include "vardoutil/path_error.h"

namespace vardoutil {
namespace {

util::Error systemError(const char* operation, const std::filesystem::path& path, int error) {
  return PathError(operation, path, ErrnoCode(error));
}

util::Result<> syncPath(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return std::unexpected(systemError("open", path, errno));
  const int synced = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  // Some file systems cannot sync a directory at all; that is no reason to fail a finished write.
  if (synced == 0 || ((flags & O_DIRECTORY) != 0 && (error == EINVAL || error == ENOTSUP))) return {};
  return std::unexpected(systemError("fsync", path, error));
}

}  // namespace

util::Result<bool> CreatePrivateDir(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno == EEXIST) return false;
  return std::unexpected(systemError("mkdir", path, errno));
}

util::Result<bool> CreateNewFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno == EEXIST) return false;
  return std::unexpected(systemError("open", path, errno));
}

util::Result<> SyncFile(const std::filesystem::path& path) { return syncPath(path, 0); }

util::Result<> SyncDirectory(const std::filesystem::path& path) {
  return syncPath(path.empty() ? std::filesystem::path(".") : path, O_DIRECTORY);
}

util::Result<> RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return util::Fail(PathError("rename", from, to, ErrnoCode(errno)));
}

std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return {errno, std::generic_category()};
  // A file system without the flag: look first, leaving a short window to a concurrent creator.
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return std::make_error_code(std::errc::file_exists);
  if (errno != ENOENT) return {errno, std::generic_category()};
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return {errno, std::generic_category()};
}

}  // namespace vardoutil
