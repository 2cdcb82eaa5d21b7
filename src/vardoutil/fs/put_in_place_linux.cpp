// Putting finished files in place on Linux, whose renameat2 can refuse to replace.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/put_in_place.h"

namespace vardoutil {
namespace {

util::Result<> syncPath(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return std::unexpected(PathError("open", path, ErrnoCode(errno)));
  const int synced = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  // Some file systems cannot sync a directory at all; that is no reason to fail a finished write.
  if (synced == 0 || ((flags & O_DIRECTORY) != 0 && (error == EINVAL || error == ENOTSUP))) return {};
  return std::unexpected(PathError("fsync", path, ErrnoCode(error)));
}

}  // namespace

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
