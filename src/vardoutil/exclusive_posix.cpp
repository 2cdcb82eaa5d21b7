// Exclusive creation and creation with a mode on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/format.h"
#include "util/text.h"
#include "vardoutil/exclusive.h"

namespace vardoutil {
namespace {

util::Error systemError(const char* operation, const std::filesystem::path& path, int error) {
  return util::Error(util::Format("%s %s: %s", operation, path.string(), util::ReasonText(std::strerror(error))));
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

util::Result<> MakeDir(const std::filesystem::path& path, std::filesystem::perms mode) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode) & 07777) == 0) return {};
  const int error = errno;
  struct stat info {};
  if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  return std::unexpected(systemError("mkdir", path, error));
}

}  // namespace vardoutil
