// CopyFile on Linux, through the content copier.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "vardoutil/fs/content_copier_linux.h"
#include "vardoutil/fs/copy_file.h"
#include "vardoutil/fs/fd.h"
#include "vardoutil/fs/file_kind_posix.h"
#include "vardoutil/fs/path_error.h"

namespace vardoutil {

// The status is read before the open so that a device is not even opened, and again from the open
// descriptor, which is what is read: something swapped in between is caught there.
util::Result<> CopyFile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0) return util::Fail(PathError("open", source, ErrnoCode(errno)));
  if (!S_ISREG(info.st_mode)) return util::Fail(NotRegularFile(source, KindOfMode(info.st_mode)));
  const UniqueFd in(::open(source.c_str(), kOpenSourceFlags));
  if (!in) return util::Fail(PathError("open", source, ErrnoCode(errno)));
  if (::fstat(in.Get(), &info) != 0) return util::Fail(PathError("stat", source, ErrnoCode(errno)));
  if (!S_ISREG(info.st_mode)) return util::Fail(NotRegularFile(source, KindOfMode(info.st_mode)));
  const UniqueFd out(::open(destination.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!out) return util::Fail(PathError("open", destination, ErrnoCode(errno)));
  TRY(ContentCopier().Copy(in.Get(), out.Get(), info, source, destination));
  (void)::fchmod(out.Get(), info.st_mode & 0777);
  return {};
}

}  // namespace vardoutil
