// Creating new files and directories on POSIX hosts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vardoutil/fs/create_new.h"
#include "vardoutil/fs/path_error.h"

namespace vardoutil {
namespace {

util::Error systemError(const char* operation, const std::filesystem::path& path, int error) {
  return PathError(operation, path, ErrnoCode(error));
}

}  // namespace

util::Result<bool> CreatePrivateDir(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  // EEXIST covers whatever holds the name, be it a file, a directory or a dangling link.
  if (errno == EEXIST) return false;
  return std::unexpected(systemError("mkdir", path, errno));
}

util::Result<bool> CreateNewFile(const std::filesystem::path& path) {
  // O_EXCL makes the check and the creation one step: of two callers racing for a name, only one
  // gets true.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // errno still comes from open, as close runs only on the success path.
  if (errno == EEXIST) return false;
  return std::unexpected(systemError("open", path, errno));
}

}  // namespace vardoutil
