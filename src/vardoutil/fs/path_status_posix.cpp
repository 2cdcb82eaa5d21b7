// Entry status and link targets on POSIX hosts.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vardoutil/fs/file_kind_posix.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_status.h"

namespace vardoutil {

// Reads an entry's status and a link's target through lstat and readlink, so that a symbolic link
// is described itself and not what it leads to. LstatPath takes the kind from KindOfMode and the
// remaining fields from the same status, so they all belong to one moment.
FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kSymlink;
  if (S_ISCHR(mode)) return FileKind::kCharDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

util::Result<PathStatus> LstatPath(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return util::Fail(PathError("lstat", path, ErrnoCode(errno)));
  PathStatus status;
  status.kind = KindOfMode(info.st_mode);
  // Drops the file type, already kept in kind: 0100755 becomes 0755.
  status.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  // st_size is signed; a negative value would turn into a huge unsigned one, so it becomes 0.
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
    // readlink cuts a long target without saying so, and only a count below the buffer's size
    // proves it whole. A target of exactly 256 bytes therefore takes a second turn with 512.
    if (static_cast<std::size_t>(got) < target.size()) {
      target.resize(static_cast<std::size_t>(got));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace vardoutil
