// CopyDir on POSIX: the walk keeps each directory on its way down open on both sides and names entries
// relative to those descriptors, so no path is resolved twice; a file costs an open, one fstat, a create
// and the copy. Only regular files are ever opened for reading.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "util/format.h"
#include "vardoutil/fs/content_copier_linux.h"
#include "vardoutil/fs/copy_dir.h"
#include "vardoutil/fs/copy_file.h"
#include "vardoutil/fs/directory.h"
#include "vardoutil/fs/fd.h"
#include "vardoutil/fs/file_kind_posix.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

constexpr int kOpenDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Identity {
  dev_t device;
  ino_t inode;
  friend bool operator==(const Identity&, const Identity&) = default;
};

Identity identityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

struct Entry {
  std::string name;
  mode_t type;  // the S_IF* bits the listing gave; 0 when it does not tell
};

// An entry named relative to an open directory (the root: a whole path relative to AT_FDCWD).
struct Place {
  int dirFd;
  const std::string& name;
  const fs::path& parent;
  fs::path Path() const { return parent / name; }
};

// The failure of the system call just made on place; errno is read before anything else can change it.
util::Error placeError(const char* operation, const Place& place) {
  const int error = errno;
  return PathError(operation, place.Path(), ErrnoCode(error));
}

// What creating a file in the copy takes away from the bits asked for, when that is known for sure: the
// umask (Linux shows it in /proc/self/status) unless a default ACL on the target rules instead. A file
// whose bits the mask leaves alone then needs no fchmod after its creation.
std::optional<mode_t> creationMask(int targetFd) {
  if (::fgetxattr(targetFd, "system.posix_acl_default", nullptr, 0) >= 0 || errno != ENODATA) return std::nullopt;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("Umask:")) continue;
    char* end = nullptr;
    const unsigned long mask = std::strtoul(line.c_str() + 6, &end, 8);
    if (end == line.c_str() + 6 || mask > 0777) return std::nullopt;
    return static_cast<mode_t>(mask);
  }
  return std::nullopt;
}

// A directory of the walk with both sides open. When descriptors run short, the outer levels are closed
// and opened again by their paths on the way back up, and must then still be the same directories.
struct Level {
  fs::path source;
  fs::path target;
  UniqueFd sourceFd;
  UniqueFd targetFd;
  Identity sourceId;
  Identity targetId;
};

class TreeCopier {
 public:
  explicit TreeCopier(ByteProgress* copied) : copied_(copied) {}

  util::Result<> CopyRoot(const fs::path& source, const fs::path& destination) {
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0) return util::Fail(PathError("lstat", source, ErrnoCode(errno)));
    const std::string sourceName = source.string();
    const std::string targetName = destination.string();
    const fs::path none;
    const Place from{AT_FDCWD, sourceName, none};
    const Place to{AT_FDCWD, targetName, none};
    switch (info.st_mode & S_IFMT) {
      case S_IFLNK: return copyLink(from, to);
      case S_IFDIR: return copyDirectory(from, to);
      // Copied over the staging directory, which fails as a file cannot replace a directory.
      case S_IFREG: return CopyFile(source, destination);
      default: return util::Fail(NotRegularFile(source, KindOfMode(info.st_mode)));
    }
  }

 private:
  util::Result<> copyEntry(const Entry& entry) {
    const Level& level = levels_.back();
    const Place from{level.sourceFd.Get(), entry.name, level.source};
    const Place to{level.targetFd.Get(), entry.name, level.target};
    mode_t type = entry.type;
    if (type == 0) {
      struct stat info {};
      if (::fstatat(from.dirFd, from.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return util::Fail(placeError("lstat", from));
      }
      type = info.st_mode & S_IFMT;
    }
    switch (type) {
      case S_IFLNK: return copyLink(from, to);
      case S_IFDIR: return copyDirectory(from, to);
      case S_IFREG: return copyFile(from, to);
      default: return util::Fail(NotRegularFile(from.Path(), KindOfMode(type)));
    }
  }

  static util::Result<> copyLink(const Place& from, const Place& to) {
    std::string text(256, '\0');
    for (;;) {
      const ssize_t length = ::readlinkat(from.dirFd, from.name.c_str(), text.data(), text.size());
      if (length < 0) return util::Fail(util::Format("readlink: %w", placeError("readlink", from)));
      if (static_cast<std::size_t>(length) < text.size()) {
        text.resize(static_cast<std::size_t>(length));
        break;
      }
      text.resize(text.size() * 2);
    }
    if (::symlinkat(text.c_str(), to.dirFd, to.name.c_str()) != 0) {
      return util::Fail(OperationError("symlink", text + " " + PathText(to.Path()), ErrnoCode(errno)));
    }
    return {};
  }

  // The target is new, so it is created exclusively, with the source's bits, and a link in its place is
  // never followed.
  util::Result<> copyFile(const Place& from, const Place& to) {
    const UniqueFd in(openRetrying(
        [&] { return ::openat(from.dirFd, from.name.c_str(), kOpenSourceFlags | O_NOFOLLOW); }));
    if (!in) return util::Fail(placeError("open", from));
    struct stat info {};
    if (::fstat(in.Get(), &info) != 0) return util::Fail(placeError("stat", from));
    if (!S_ISREG(info.st_mode)) {
      return util::Fail(NotRegularFile(from.Path(), KindOfMode(info.st_mode)));
    }
    const mode_t mode = info.st_mode & 0777;
    const UniqueFd out(openRetrying([&] {
      return ::openat(to.dirFd, to.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }));
    if (!out) return util::Fail(placeError("open", to));
    TRY(contents_.Copy(in.Get(), out.Get(), info, from.Path(), to.Path()));
    if (copied_) copied_->done += static_cast<std::uint64_t>(info.st_size);
    if (!creationMask_ || (mode & *creationMask_) != 0) (void)::fchmod(out.Get(), mode);
    return {};
  }

  // A directory whose bits keep its owner out (0555, 0500) could not receive its own contents: it is
  // created open to the owner and gets its own bits once its contents are in.
  util::Result<> copyDirectory(const Place& from, const Place& to) {
    UniqueFd source(openRetrying([&] { return ::openat(from.dirFd, from.name.c_str(), kOpenDirFlags); }));
    if (!source) return util::Fail(placeError("open", from));
    struct stat info {};
    if (::fstat(source.Get(), &info) != 0) return util::Fail(placeError("stat", from));
    const bool root = levels_.empty();
    // A staging directory inside the project (a temporary directory set there) is left out: copying it
    // would copy the copy into itself.
    if (!root && identityOf(info) == staging_) return {};
    const mode_t mode = info.st_mode & 07777;
    const bool ownerShutOut = (mode & S_IRWXU) != S_IRWXU;
    TRY(makeDirectory(to, ownerShutOut ? mode | S_IRWXU : mode));
    UniqueFd target(openRetrying([&] { return ::openat(to.dirFd, to.name.c_str(), kOpenDirFlags); }));
    if (!target) return util::Fail(placeError("open", to));
    struct stat created {};
    if (::fstat(target.Get(), &created) != 0) return util::Fail(placeError("stat", to));
    if (root) {
      staging_ = identityOf(created);
      creationMask_ = creationMask(target.Get());
    }

    levels_.push_back({from.Path(), to.Path(), std::move(source), std::move(target), identityOf(info),
                       identityOf(created)});
    auto copied = copyChildren();
    // The umask has already trimmed the bits; only the owner bits added above are taken back.
    if (copied && ownerShutOut && !root) {
      (void)::chmod(levels_.back().target.c_str(), created.st_mode & ~(S_IRWXU & ~mode) & 07777);
    }
    levels_.pop_back();
    return copied;
  }

  // The root's target is the staging directory, which exists already.
  util::Result<> makeDirectory(const Place& to, mode_t mode) {
    if (levels_.empty()) return MakeDir(to.Path(), static_cast<fs::perms>(mode));
    if (::mkdirat(to.dirFd, to.name.c_str(), mode) != 0) return util::Fail(placeError("mkdir", to));
    return {};
  }

  util::Result<> copyChildren() {
    TRY_ASSIGN(const std::vector<Entry> entries, listInnermost());
    for (const Entry& entry : entries) {
      TRY(reopenInnermost());
      TRY(copyEntry(entry));
    }
    return {};
  }

  util::Result<std::vector<Entry>> listInnermost() {
    const Level& level = levels_.back();
    // The listing consumes its own descriptor; the level's stays for the *at calls.
    const int fd = openRetrying([&] { return ::dup(level.sourceFd.Get()); });
    if (fd < 0) return util::Fail(PathError("open", level.source, ErrnoCode(errno)));
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      const int error = errno;
      ::close(fd);
      return util::Fail(PathError("open", level.source, ErrnoCode(error)));
    }
    std::vector<Entry> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        entries.push_back({std::string(name), static_cast<mode_t>(DTTOIF(entry->d_type))});
      }
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) return util::Fail(PathError("open", level.source, ErrnoCode(error)));
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
  }

  util::Result<> reopenInnermost() {
    Level& level = levels_.back();
    if (level.sourceFd) return {};
    TRY_ASSIGN(level.sourceFd, openAgain(level.source, level.sourceId));
    TRY_ASSIGN(level.targetFd, openAgain(level.target, level.targetId));
    return {};
  }

  util::Result<UniqueFd> openAgain(const fs::path& path, Identity identity) {
    UniqueFd fd(openRetrying([&] { return ::open(path.c_str(), kOpenDirFlags); }));
    if (!fd) return util::Fail(PathError("open", path, ErrnoCode(errno)));
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return util::Fail(PathError("stat", path, ErrnoCode(errno)));
    if (identityOf(info) != identity) {
      return util::Fail(util::Format("%s was replaced during the copy", PathText(path)));
    }
    return fd;
  }

  // Opens through open(), and when the process is out of descriptors closes the outermost level still
  // open (never the innermost, whose entries are being copied) and tries again.
  template <class Open>
  int openRetrying(const Open& open) {
    for (;;) {
      const int fd = open();
      if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || !releaseOuterLevel()) return fd;
    }
  }

  bool releaseOuterLevel() {
    for (std::size_t i = 0; i + 1 < levels_.size(); ++i) {
      if (!levels_[i].sourceFd) continue;
      levels_[i].sourceFd.Reset();
      levels_[i].targetFd.Reset();
      return true;
    }
    return false;
  }

  std::deque<Level> levels_;  // a deque: places built on a level stay valid while deeper levels come and go
  Identity staging_{};
  std::optional<mode_t> creationMask_;
  ContentCopier contents_;
  ByteProgress* copied_;
};

}  // namespace

util::Result<> CopyDir(const fs::path& source, const fs::path& destination) {
  return TreeCopier(nullptr).CopyRoot(source, destination);
}

util::Result<> CopyDir(const fs::path& source, const fs::path& destination, ByteProgress* copied) {
  return TreeCopier(copied).CopyRoot(source, destination);
}

}  // namespace vardoutil
