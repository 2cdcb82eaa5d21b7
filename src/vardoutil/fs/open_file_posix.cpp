// Opening a file as a C stream on POSIX hosts.
#include <cerrno>

#include "vardoutil/fs/open_file.h"

namespace vardoutil {

util::Result<FileHandle> OpenFile(const std::filesystem::path& path, const char* mode, ReasonCase reasonCase) {
  for (;;) {
    errno = 0;
    FileHandle file(std::fopen(path.c_str(), mode));
    if (file) return file;
    if (errno != EINTR) return util::Fail(PathError("open", path, ErrnoCode(errno), reasonCase));
  }
}

}  // namespace vardoutil
