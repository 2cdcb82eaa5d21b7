// Status queries on POSIX hosts.
#include <sys/stat.h>

#include <cerrno>

#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/status.h"

namespace vardoutil {

util::Result<EntryType> EntryTypeOf(const std::filesystem::path& path, FollowLinks follow) {
  struct stat info {};
  const int got = follow == FollowLinks::kYes ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (got != 0) {
    if (errno == ENOENT) return EntryType::kMissing;
    return util::Fail(PathError("stat", path, ErrnoCode(errno)));
  }
  if (S_ISDIR(info.st_mode)) return EntryType::kDirectory;
  return S_ISLNK(info.st_mode) ? EntryType::kSymlink : EntryType::kOther;
}

bool IsFileExist(const std::filesystem::path& path) {
  // stat itself, not std::filesystem::status: the latter also reports ENOTDIR as "not found", while only
  // ENOENT means the entry does not exist.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 || errno != ENOENT;
}

}  // namespace vardoutil
