// CopyDir on POSIX: the walk keeps each directory on its way down open on both sides and names entries
// relative to those descriptors, so no path is resolved twice; a file costs an open, one fstat, a create
// and the copy. Only regular files are ever opened for reading. The routed copy walks the same way and
// makes the same calls on the source side; only what it writes differs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <limits>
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
  fs::path target;  // empty when nothing below is written
  UniqueFd sourceFd;
  UniqueFd targetFd;
  Identity sourceId;
  Identity targetId;
  TopEntryRoute route = TopEntryRoute::kCopy;
  std::string handedName;  // below a handed-over directory: this one's name as handed, "" at the top
  mode_t stagedMode = 0;   // the bits the directory has, or would have, in the copy
};

// Bytes read from a handed-over file at a time.
constexpr std::size_t kHandChunk = 1 << 20;

std::string childName(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

class TreeCopier {
 public:
  TreeCopier(ByteProgress* copied, CopyConsumer* consumer) : copied_(copied), consumer_(consumer) {}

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
      case S_IFDIR: return copyDirectory(from, &to, TopEntryRoute::kCopy, nullptr);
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
    const TopEntryRoute route = routeOf(entry.name);
    if (route == TopEntryRoute::kVisit) return visit(from, type);
    if (level.route == TopEntryRoute::kHandOver) return handOver(from, to, type);
    switch (type) {
      case S_IFLNK: return copyLink(from, to);
      case S_IFDIR: return copyDirectory(from, &to, route, nullptr);
      case S_IFREG: {
        const EarlyFile* early = levels_.size() == 1 && consumer_ ? consumer_->ReadBefore(entry.name) : nullptr;
        return early ? copyEarly(to, *early) : copyFile(from, to);
      }
      default: return util::Fail(NotRegularFile(from.Path(), KindOfMode(type)));
    }
  }

  // The consumer routes the top-level entries; below them each level goes the way of its top.
  TopEntryRoute routeOf(const std::string& name) const {
    if (levels_.size() == 1 && consumer_) return consumer_->Route(name);
    return levels_.back().route;
  }

  // The source-side calls of the copy, and nothing written.
  util::Result<> visit(const Place& from, mode_t type) {
    switch (type) {
      case S_IFLNK: {
        TRY(readLink(from));
        return {};
      }
      case S_IFDIR: return copyDirectory(from, nullptr, TopEntryRoute::kVisit, nullptr);
      case S_IFREG: {
        TRY_ASSIGN(const auto opened, openSource(from));
        if (copied_) copied_->done += static_cast<std::uint64_t>(opened.second.st_size);
        return {};
      }
      default: return util::Fail(NotRegularFile(from.Path(), KindOfMode(type)));
    }
  }

  // An entry below a handed-over directory: read as the copy reads it and given to the consumer, and also
  // copied when the consumer wants it and its directory is in the copy.
  util::Result<> handOver(const Place& from, const Place& to, mode_t type) {
    const Level& level = levels_.back();
    const std::string name = childName(level.handedName, from.name);
    const Place* copyTo = !level.target.empty() && consumer_->AlsoCopy(name) ? &to : nullptr;
    switch (type) {
      case S_IFLNK: {
        TRY_ASSIGN(std::string text, readLink(from));
        if (copyTo) TRY(makeLink(text, *copyTo));
        consumer_->Entry(
            {.name = name, .kind = FileKind::kSymlink, .mode = 0777, .size = 0, .linkTarget = std::move(text)});
        return {};
      }
      case S_IFDIR: return copyDirectory(from, copyTo, TopEntryRoute::kHandOver, &name);
      case S_IFREG: return handFile(from, copyTo, name);
      default: return util::Fail(NotRegularFile(from.Path(), KindOfMode(type)));
    }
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

  UniqueFd createTarget(const Place& to, mode_t mode) {
    return UniqueFd(openRetrying([&] {
      return ::openat(to.dirFd, to.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }));
  }

  // The bits a copied file keeps: the umask is undone when it took any.
  void settleMode(int fd, mode_t mode) const {
    if (!creationMask_ || (mode & *creationMask_) != 0) (void)::fchmod(fd, mode);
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

  // A handed-over file's contents go to the consumer as they are read, up to the size the status gave
  // (a file whose status says 0 is read to its end first, as the copy reads it, so its entry can say how
  // much follows).
  util::Result<> handFile(const Place& from, const Place* copyTo, const std::string& name) {
    TRY_ASSIGN(auto opened, openSource(from));
    const auto& [in, info] = opened;
    const mode_t mode = info.st_mode & 0777;
    UniqueFd out;
    if (copyTo) {
      out = createTarget(*copyTo, mode);
      if (!out) return util::Fail(placeError("open", *copyTo));
    }
    buffer_.resize(kHandChunk);
    const auto piece = [&](std::string_view bytes) -> util::Result<> {
      consumer_->Contents(bytes);
      if (out) TRY(writeAll(out.Get(), bytes, *copyTo));
      return {};
    };
    if (info.st_size == 0) {
      std::string whole;
      TRY(readFrom(in.Get(), from, std::numeric_limits<off_t>::max(), [&](std::string_view bytes) -> util::Result<> {
        whole.append(bytes);
        return {};
      }));
      consumer_->Entry(
          {.name = name, .kind = FileKind::kRegular, .mode = mode, .size = whole.size(), .linkTarget = {}});
      TRY(piece(whole));
    } else {
      consumer_->Entry({.name = name,
                        .kind = FileKind::kRegular,
                        .mode = mode,
                        .size = static_cast<std::uint64_t>(info.st_size),
                        .linkTarget = {}});
      TRY(readFrom(in.Get(), from, info.st_size, piece));
    }
    if (copied_) copied_->done += static_cast<std::uint64_t>(info.st_size);
    if (out) settleMode(out.Get(), mode);
    return {};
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

  // A top-level file the consumer read before the copy: written from memory, as copyFile would write it.
  util::Result<> copyEarly(const Place& to, const EarlyFile& early) {
    const auto mode = static_cast<mode_t>(early.mode & 0777);
    const UniqueFd out = createTarget(to, mode);
    if (!out) return util::Fail(placeError("open", to));
    TRY(writeAll(out.Get(), early.contents, to));
    if (copied_) copied_->done += early.contents.size();
    settleMode(out.Get(), mode);
    return {};
  }

  // The bits mkdir and the later chmod give a directory of the copy: the umask trims the permission
  // bits, the set-group-ID bit comes from the parent, and the owner bits added to let the contents in are
  // taken back.
  mode_t modeInCopy(mode_t mode, bool ownerShutOut) const {
    const mode_t asked = ownerShutOut ? mode | S_IRWXU : mode;
    const mode_t created = (asked & 01777 & ~creationMask_.value_or(0)) | (levels_.back().stagedMode & S_ISGID);
    return ownerShutOut ? created & ~(S_IRWXU & ~mode) : created;
  }

  static util::Result<> copyLink(const Place& from, const Place& to) {
    TRY_ASSIGN(const std::string text, readLink(from));
    return makeLink(text, to);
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

  // The target is new, so it is created exclusively, with the source's bits, and a link in its place is
  // never followed.
  util::Result<> copyFile(const Place& from, const Place& to) {
    TRY_ASSIGN(const auto opened, openSource(from));
    const auto& [in, info] = opened;
    const mode_t mode = info.st_mode & 0777;
    const UniqueFd out = createTarget(to, mode);
    if (!out) return util::Fail(placeError("open", to));
    TRY(contents_.Copy(in.Get(), out.Get(), info, from.Path(), to.Path()));
    if (copied_) copied_->done += static_cast<std::uint64_t>(info.st_size);
    settleMode(out.Get(), mode);
    return {};
  }

  // A directory whose bits keep its owner out (0555, 0500) could not receive its own contents: it is
  // created open to the owner and gets its own bits once its contents are in. Without to nothing is
  // written; with handedName the directory goes to the consumer under that name.
  util::Result<> copyDirectory(const Place& from, const Place* to, TopEntryRoute route,
                               const std::string* handedName) {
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
    mode_t stagedMode = 0;
    if (handedName) {
      stagedMode = modeInCopy(mode, ownerShutOut);
      consumer_->Entry(
          {.name = *handedName, .kind = FileKind::kDirectory, .mode = stagedMode, .size = 0, .linkTarget = {}});
    }
    UniqueFd target;
    struct stat created {};
    if (to) {
      TRY(makeDirectory(*to, ownerShutOut ? mode | S_IRWXU : mode));
      target = UniqueFd(openRetrying([&] { return ::openat(to->dirFd, to->name.c_str(), kOpenDirFlags); }));
      if (!target) return util::Fail(placeError("open", *to));
      if (::fstat(target.Get(), &created) != 0) return util::Fail(placeError("stat", *to));
      if (!handedName) stagedMode = created.st_mode & 07777;
    }
    if (root) {
      staging_ = identityOf(created);
      creationMask_ = creationMask(target.Get());
    }

    levels_.push_back({from.Path(), to ? to->Path() : fs::path(), std::move(source), std::move(target),
                       identityOf(info), identityOf(created), route, handedName ? *handedName : std::string(),
                       stagedMode});
    auto copied = copyChildren();
    // The umask has already trimmed the bits; only the owner bits added above are taken back.
    if (copied && to && ownerShutOut && !root) {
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

  std::deque<Level> levels_;  // a deque: places built on a level stay valid while deeper levels come and go
  Identity staging_{};
  std::optional<mode_t> creationMask_;
  ContentCopier contents_;
  std::vector<char> buffer_;
  ByteProgress* copied_;
  CopyConsumer* consumer_;
};

}  // namespace

util::Result<> CopyDir(const fs::path& source, const fs::path& destination) {
  return TreeCopier(nullptr, nullptr).CopyRoot(source, destination);
}

util::Result<> CopyDir(const fs::path& source, const fs::path& destination, ByteProgress* copied) {
  return TreeCopier(copied, nullptr).CopyRoot(source, destination);
}

std::optional<std::uint32_t> RoutedCopyMask(const fs::path& destination) {
  const UniqueFd target(::open(destination.c_str(), kOpenDirFlags));
  if (!target) return std::nullopt;
  return creationMask(target.Get());
}

util::Result<> CopyDirRouted(const fs::path& source, const fs::path& destination, ByteProgress* copied,
                             CopyConsumer& consumer) {
  return TreeCopier(copied, &consumer).CopyRoot(source, destination);
}

}  // namespace vardoutil
