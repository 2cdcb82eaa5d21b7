// The extractor's file-system operations on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/format.h"
#include "vardoutil/extract_fs.h"

namespace vardoutil {
namespace {

util::Error systemError(const char* operation, const std::filesystem::path& path, int error) {
  return util::Error(util::Format("%s %s: %s", operation, path.string(), std::strerror(error)));
}

// Follows symbolic links, so a link to a directory counts as one; a path whose status cannot be
// read does not.
bool isDirectory(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

util::Result<FileHandle> OpenFileForReading(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return util::Fail(systemError("open", path, errno));
  return FileHandle(file);
}

// The parent must exist. A new directory gets mode less the umask; one already there keeps its own
// bits.
util::Result<> makeDirectory(const std::filesystem::path& path, std::uint32_t mode) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return {};
  // Kept because the stat in isDirectory may overwrite errno; a file in the way is thus reported
  // with mkdir's own EEXIST.
  const int error = errno;
  if (error == EEXIST && isDirectory(path)) return {};
  return util::Fail(systemError("mkdir", path, error));
}

util::Result<FileHandle> createFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return util::Fail(systemError("open", path, errno));
  // fdopen empties nothing itself, so O_TRUNC above does that. Once it succeeds the stream owns
  // fd; until then fd must be closed by hand.
  std::FILE* file = ::fdopen(fd, "w+b");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    return util::Fail(systemError("open", path, error));
  }
  return FileHandle(file);
}

// Unlike the modes given to open and mkdir, this one is not cut by the umask.
void setPermissions(const std::filesystem::path& path, std::uint32_t mode) {
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

// The target is stored as plain text and never looked up, so a link may be made before what it
// names.
util::Result<> createSymlink(const std::string& target, const std::filesystem::path& path) {
  if (::symlink(target.c_str(), path.c_str()) == 0) return {};
  const int error = errno;
  return util::Fail(util::Format("symlink %s %s: %s", target, path.string(), std::strerror(error)));
}

}  // namespace vardoutil
