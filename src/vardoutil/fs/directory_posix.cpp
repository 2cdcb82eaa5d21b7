// Making and listing directories on POSIX hosts.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "vardoutil/fs/directory.h"

namespace vardoutil {

util::Result<> MakeDir(const std::filesystem::path& path, std::filesystem::perms mode, ReasonCase reasonCase) {
  // The mask keeps the twelve mode bits, so perms::unknown (0xFFFF) becomes 07777.
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode) & 07777) == 0) return {};
  // Saved first because the stat below may overwrite errno.
  const int error = errno;
  struct stat info {};
  // stat follows links, so a link to a directory is accepted, while a regular file of that name
  // still fails with the mkdir error.
  if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  return util::Fail(PathError("mkdir", path, ErrnoCode(error), reasonCase));
}

util::Result<std::vector<std::string>> ListDirectory(const std::filesystem::path& path) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (!dir) return util::Fail(PathError("open", path, ErrnoCode(errno)));
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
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

}  // namespace vardoutil
