// The file-system layer on POSIX hosts, where a path is bytes and the C library takes it as it is.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "vardoutil/fs.h"
#include "vardoutil/open_file.h"
#include "vardoutil/path_text.h"

namespace vardoutil {

// Each function hands the path's bytes to one or two C library calls and turns a failing errno
// into a PathError naming the operation, or into an ordinary answer where the failure is one. A
// missing entry is such an answer in EntryTypeOf, and a directory already in place is one in
// MakeDir. No state is kept between calls, but errno is shared with the library, so it is cleared
// or saved around calls that could blur it.
std::string PathText(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path PathFromText(std::string_view text) { return std::filesystem::path(std::string(text)); }

util::Result<EntryType> EntryTypeOf(const std::filesystem::path& path, FollowLinks follow) {
  struct stat info {};
  // A symbolic link whose target is gone is therefore kMissing when followed and kSymlink when
  // not.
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

util::Result<> MakeDir(const std::filesystem::path& path, std::filesystem::perms mode, ReasonCase reasonCase) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode) & 07777) == 0) return {};
  // Saved because the stat below may overwrite errno, and the failure to report is mkdir's.
  const int error = errno;
  struct stat info {};
  // An existing directory, or a link to one, counts as success and keeps the mode it has; a file
  // under that name still fails with EEXIST.
  if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  return util::Fail(PathError("mkdir", path, ErrnoCode(error), reasonCase));
}

util::Result<std::vector<std::string>> ListDirectory(const std::filesystem::path& path) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (!dir) return util::Fail(PathError("open", path, ErrnoCode(errno)));
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end.
    // Clearing it before each call lets the check after the loop tell the two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return util::Fail(PathError("readdir", path, ErrnoCode(errno)));
  std::sort(names.begin(), names.end());
  return names;
}

util::Result<FileHandle> OpenFile(const std::filesystem::path& path, const char* mode, ReasonCase reasonCase) {
  errno = 0;
  FileHandle file(std::fopen(path.c_str(), mode));
  if (!file) return util::Fail(PathError("open", path, ErrnoCode(errno), reasonCase));
  return file;
}

}  // namespace vardoutil
