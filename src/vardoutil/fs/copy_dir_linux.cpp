// CopyDir on Linux: the walk keeps each directory on its way down open on both sides and names entries
// relative to those descriptors, so no path is resolved twice; a file costs an open and one fstat, then
// the reading or the copy its road asks for. Only regular files are ever opened for reading, and every
// road makes the same calls on the source side, so an entry fails alike whatever becomes of it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <limits>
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

// A directory of the walk with both sides open. When descriptors run short, the outer levels are closed
// and opened again by their paths on the way back up, and must then still be the same directories.
struct Level {
  fs::path source;
  fs::path target;  // empty when nothing below is written
  UniqueFd sourceFd;
  UniqueFd targetFd;
  Identity sourceId;
  Identity targetId;
  std::string relative;  // below the top, "" for the top itself
};

// Bytes read from a handed file at a time.
constexpr std::size_t kHandChunk = 1 << 20;

std::string childName(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

class TreeCopier {
 public:
  TreeCopier(CopyConsumer& consumer, const CopyOptions& options) : consumer_(consumer), progress_(options.progress) {
    for (const fs::path& path : options.leaveOut) {
      struct stat info {};
      if (::lstat(path.c_str(), &info) == 0) leaveOut_.push_back(identityOf(info));
    }
  }

  // The root is the directory the caller named, through links or not; anything else is not a project.
  util::Result<> CopyRoot(const fs::path& source, const fs::path& destination) {
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0) return util::Fail(PathError("lstat", source, ErrnoCode(errno)));
    if (S_ISLNK(info.st_mode) && ::stat(source.c_str(), &info) != 0) {
      return util::Fail(PathError("stat", source, ErrnoCode(errno)));
    }
    if (!S_ISDIR(info.st_mode)) return util::Fail(PathError("open", source, ErrnoCode(ENOTDIR)));
    const std::string sourceName = source.string();
    const std::string targetName = destination.string();
    const fs::path none;
    const Place from{AT_FDCWD, sourceName, none};
    const Place to{AT_FDCWD, targetName, none};
    return copyDirectory(from, &to, {}, {.copy = true, .hand = false});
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
    const std::string path = childName(level.relative, entry.name);
    EntryRoute route = consumer_.Route(path, KindOfMode(type));
    route.copy = route.copy && !level.target.empty();
    switch (type) {
      case S_IFLNK: return copyLink(from, route.copy ? &to : nullptr, path, route.hand);
      case S_IFDIR: return copyDirectory(from, route.copy ? &to : nullptr, path, route);
      case S_IFREG: return copyFile(from, route.copy ? &to : nullptr, path, route.hand);
      default: return util::Fail(NotRegularFile(from.Path(), KindOfMode(type)));
    }
  }

  util::Result<> copyLink(const Place& from, const Place* to, const std::string& path, bool hand) {
    TRY_ASSIGN(std::string text, readLink(from));
    if (to) {
      TRY(makeLink(text, *to));
      consumer_.LinkCopied(path, text);
    }
    if (hand) {
      consumer_.Entry({.path = path, .kind = FileKind::kSymlink, .mode = 0777, .size = 0, .linkTarget = std::move(text)});
    }
    return {};
  }

  bool leftOut(const struct stat& info) const {
    return std::find(leaveOut_.begin(), leaveOut_.end(), identityOf(info)) != leaveOut_.end();
  }

  util::Result<std::pair<UniqueFd, struct stat>> openSource(const Place& from) {
    UniqueFd in(openRetrying(
        [&] { return ::openat(from.dirFd, from.name.c_str(), kOpenSourceFlags | O_NOFOLLOW); }));
    if (!in) return util::Fail(placeError("open", from));
    struct stat info {};
    if (::fstat(in.Get(), &info) != 0) return util::Fail(placeError("stat", from));
    if (!S_ISREG(info.st_mode)) {
      return util::Fail(NotRegularFile(from.Path(), KindOfMode(info.st_mode)));
    }
    return std::pair{std::move(in), info};
  }

  // The target is new, so it is created exclusively, and a link in its place is never followed; it gets
  // the source's bits whatever the umask took.
  util::Result<UniqueFd> createTarget(const Place& to, mode_t mode) {
    UniqueFd out(openRetrying([&] {
      return ::openat(to.dirFd, to.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }));
    if (!out) return util::Fail(placeError("open", to));
    (void)::fchmod(out.Get(), mode);
    return out;
  }

  static util::Result<> writeAll(int fd, std::string_view bytes, const Place& to) {
    while (!bytes.empty()) {
      const ssize_t put = ::write(fd, bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return util::Fail(placeError("write", to));
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
  }

  // A file read before the walk is copied from memory and not opened again; any other is opened, as a
  // copy would, even when nothing is written.
  util::Result<> copyFile(const Place& from, const Place* to, const std::string& path, bool hand) {
    const EarlyFile* early = consumer_.ReadBefore(path);
    if (early && to && !hand) return copyEarly(*to, *early);
    TRY_ASSIGN(auto opened, openSource(from));
    const auto& [in, info] = opened;
    if (leftOut(info)) return {};
    const mode_t mode = info.st_mode & 0777;
    UniqueFd out;
    if (to) {
      TRY_ASSIGN(out, createTarget(*to, mode));
    }
    if (hand) return handFile(in.Get(), info, from, out ? to : nullptr, out.Get(), path);
    if (!to) return {};
    TRY(contents_.Copy(in.Get(), out.Get(), info, from.Path(), to->Path()));
    count(static_cast<std::uint64_t>(info.st_size));
    return {};
  }

  void count(std::uint64_t bytes) {
    if (progress_) progress_->done += bytes;
  }

  // A handed file's contents go to the consumer as they are read, up to the size the status gave (a file
  // whose status says 0 is read to its end first, as a copy reads it, so its entry can say how much
  // follows), and into the copy too when it has one there.
  util::Result<> handFile(int in, const struct stat& info, const Place& from, const Place* to, int out,
                          const std::string& path) {
    const mode_t mode = info.st_mode & 0777;
    buffer_.resize(kHandChunk);
    const auto piece = [&](std::string_view bytes) -> util::Result<> {
      consumer_.Contents(bytes);
      if (to) TRY(writeAll(out, bytes, *to));
      count(bytes.size());
      return {};
    };
    if (info.st_size == 0) {
      std::string whole;
      TRY(readFrom(in, from, std::numeric_limits<off_t>::max(), [&](std::string_view bytes) -> util::Result<> {
        whole.append(bytes);
        return {};
      }));
      consumer_.Entry({.path = path, .kind = FileKind::kRegular, .mode = mode, .size = whole.size(), .linkTarget = {}});
      return piece(whole);
    }
    consumer_.Entry({.path = path,
                     .kind = FileKind::kRegular,
                     .mode = mode,
                     .size = static_cast<std::uint64_t>(info.st_size),
                     .linkTarget = {}});
    return readFrom(in, from, info.st_size, piece);
  }

  template <class Piece>
  util::Result<> readFrom(int in, const Place& from, off_t size, const Piece& piece) {
    for (off_t offset = 0; offset < size;) {
      const auto want = static_cast<std::size_t>(std::min<off_t>(size - offset, static_cast<off_t>(buffer_.size())));
      const ssize_t got = ::pread(in, buffer_.data(), want, offset);
      if (got == 0) break;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return util::Fail(placeError("read", from));
      TRY(piece({buffer_.data(), static_cast<std::size_t>(got)}));
      offset += got;
    }
    return {};
  }

  util::Result<> copyEarly(const Place& to, const EarlyFile& early) {
    TRY_ASSIGN(const UniqueFd out, createTarget(to, static_cast<mode_t>(early.mode & 0777)));
    TRY(writeAll(out.Get(), early.contents, to));
    count(early.contents.size());
    return {};
  }

  static util::Result<std::string> readLink(const Place& from) {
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
    return text;
  }

  static util::Result<> makeLink(const std::string& text, const Place& to) {
    if (::symlinkat(text.c_str(), to.dirFd, to.name.c_str()) != 0) {
      return util::Fail(OperationError("symlink", text + " " + PathText(to.Path()), ErrnoCode(errno)));
    }
    return {};
  }

  // A copied directory is created open to its owner, who could not fill one whose bits keep him out
  // (0555, 0500), and gets the source's bits once its contents are in. Without to nothing is written.
  util::Result<> copyDirectory(const Place& from, const Place* to, const std::string& path, EntryRoute route) {
    const bool root = levels_.empty();
    UniqueFd source(openRetrying([&] {
      return ::openat(from.dirFd, from.name.c_str(), root ? kOpenDirFlags & ~O_NOFOLLOW : kOpenDirFlags);
    }));
    if (!source) return util::Fail(placeError("open", from));
    struct stat info {};
    if (::fstat(source.Get(), &info) != 0) return util::Fail(placeError("stat", from));
    if (!root && leftOut(info)) return {};
    const mode_t mode = info.st_mode & 01777;
    if (route.hand) {
      consumer_.Entry({.path = path, .kind = FileKind::kDirectory, .mode = mode, .size = 0, .linkTarget = {}});
    }
    UniqueFd target;
    struct stat created {};
    if (to) {
      TRY(makeDirectory(*to, mode | S_IRWXU));
      target = UniqueFd(openRetrying([&] { return ::openat(to->dirFd, to->name.c_str(), kOpenDirFlags); }));
      if (!target) return util::Fail(placeError("open", *to));
      if (::fstat(target.Get(), &created) != 0) return util::Fail(placeError("stat", *to));
    }
    levels_.push_back({from.Path(), to ? to->Path() : fs::path(), std::move(source), std::move(target),
                       identityOf(info), identityOf(created), path});
    auto copied = copyChildren();
    if (copied && to && (created.st_mode & 07777) != mode) (void)::chmod(levels_.back().target.c_str(), mode);
    levels_.pop_back();
    return copied;
  }

  // The top's target may exist already (the staging directory).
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
    if (level.target.empty()) return {};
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

  CopyConsumer& consumer_;
  ByteProgress* progress_;
  std::vector<Identity> leaveOut_;
  std::deque<Level> levels_;  // a deque: places built on a level stay valid while deeper levels come and go
  ContentCopier contents_;
  std::vector<char> buffer_;
};

}  // namespace

util::Result<> CopyDir(const fs::path& source, const fs::path& destination, CopyConsumer& consumer,
                       const CopyOptions& options) {
  return TreeCopier(consumer, options).CopyRoot(source, destination);
}

}  // namespace vardoutil
