// The extractor's file-system operations on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/tgz/extract_fs.h"

namespace vardoutil {

util::Result<FileHandle> MakeRegularFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return util::Fail(PathError("open", path, ErrnoCode(errno)));
  std::FILE* file = ::fdopen(fd, "w+b");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    return util::Fail(PathError("open", path, ErrnoCode(error)));
  }
  return FileHandle(file);
}

void SetPermissions(const std::filesystem::path& path, std::uint32_t mode) {
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

util::Result<> MakeHardLink(const std::filesystem::path& source, const std::filesystem::path& path) {
  if (::link(source.c_str(), path.c_str()) == 0) return {};
  return util::Fail(PathError("link", source, path, ErrnoCode(errno)));
}

util::Result<> MakeSymlink(const std::string& target, const std::filesystem::path& path) {
  if (::symlink(target.c_str(), path.c_str()) == 0) return {};
  return util::Fail(OperationError("symlink", target + " " + PathText(path), ErrnoCode(errno)));
}

}  // namespace vardoutil
