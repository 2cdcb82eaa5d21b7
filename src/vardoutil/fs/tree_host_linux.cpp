// The walk's primitives on Linux: every entry is reached from its directory's descriptor (openat and its
// kin), so no path is resolved twice and a link is never followed below the top. When descriptors run
// short, the outermost directories still open are closed and opened again by their paths when next used,
// and must then still be the same directories.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>

#include "util/format.h"
#include "vardoutil/fs/copy_file.h"
#include "vardoutil/fs/fd.h"
#include "vardoutil/fs/file_kind_posix.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/tree_host.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// With O_NOFOLLOW and O_DIRECTORY an open fails on a link, even one to a directory, and on
// whatever else is no directory, so a successful open needs no check of the kind.
constexpr int kOpenDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A named pipe or device that takes a file's place between the listing and the open is opened at once and
// then refused by its status.
constexpr int kOpenFileFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;

// One number for both fields: 2 s and 5 ns become 2'000'000'005, so two changes within the same
// second can still be told apart.
std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

EntryStatus statusOf(const struct stat& info) {
  return {.kind = KindOfMode(info.st_mode),
          .mode = static_cast<std::uint32_t>(info.st_mode & 07777),
          .size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0,
          .modified = nanoseconds(info.st_mtim),
          .changed = nanoseconds(info.st_ctim),
          .identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)}};
}

// Some file systems leave the type out of their listings (DT_UNKNOWN); such an entry stays kOther,
// so its status has still to be asked. Otherwise DTTOIF turns the type into mode bits, DT_DIR (4)
// into 0040000, for KindOfMode.
FileKind listedKind(unsigned char type) { return type == DT_UNKNOWN ? FileKind::kOther : KindOfMode(DTTOIF(type)); }

class LinuxFile final : public TreeHost::File {
 public:
  LinuxFile(UniqueFd opened, fs::path name) : fd(std::move(opened)), path(std::move(name)) {}
  UniqueFd fd;
  fs::path path;
};

class LinuxHost;

// Lists itself with its host for as long as it lives, so that the host can close fd when
// descriptors run short. The host keeps its address, so an object must stay where it was made.
class LinuxDirectory final : public TreeHost::Directory {
 public:
  LinuxDirectory(LinuxHost& owner, fs::path name, UniqueFd opened, const EntryStatus& status, bool isTop);
  ~LinuxDirectory() override;

  LinuxHost& host;
  fs::path path;
  UniqueFd fd;  // closed while descriptors are short
  FileIdentity identity;
  bool top;
};

class LinuxHost final : public TreeHost {
 public:
  util::Result<std::unique_ptr<Directory>> OpenTop(const fs::path& path) override {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return util::Fail(PathError("lstat", path, ErrnoCode(errno)));
    // The top alone may be a link, so O_NOFOLLOW is taken out; O_DIRECTORY still refuses anything
    // but a directory. This call reads from no open directory, so none has to be kept when
    // descriptors run short.
    UniqueFd fd(openRetrying([&] { return ::open(path.c_str(), kOpenDirFlags & ~O_NOFOLLOW); }, nullptr));
    if (!fd) return util::Fail(PathError("open", path, ErrnoCode(errno)));
    if (::fstat(fd.Get(), &info) != 0) return util::Fail(PathError("stat", path, ErrnoCode(errno)));
    return std::make_unique<LinuxDirectory>(*this, path, std::move(fd), statusOf(info), true);
  }

  util::Result<std::unique_ptr<Directory>> OpenDirectory(Directory& parent, const ListedEntry& entry,
                                                         EntryStatus& status) override {
    auto& dir = static_cast<LinuxDirectory&>(parent);
    const fs::path path = PathOf(parent, entry);
    TRY_ASSIGN(const int at, descriptorOf(dir));
    // The number in at is good only while dir keeps its descriptor: passing dir as the one to keep
    // stops a shortage from closing it between two tries.
    UniqueFd fd(openRetrying([&] { return ::openat(at, entry.hostName.c_str(), kOpenDirFlags); }, &dir));
    if (!fd) return util::Fail(PathError("open", path, ErrnoCode(errno)));
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return util::Fail(PathError("stat", path, ErrnoCode(errno)));
    status = statusOf(info);
    return std::make_unique<LinuxDirectory>(*this, path, std::move(fd), status, false);
  }

  util::Result<std::vector<ListedEntry>> List(Directory& directory) override {
    auto& dir = static_cast<LinuxDirectory&>(directory);
    TRY_ASSIGN(const int at, descriptorOf(dir));
    // The listing consumes a descriptor of its own; the directory's stays for the *at calls.
    const int fd = openRetrying([&] { return ::dup(at); }, &dir);
    if (fd < 0) return util::Fail(PathError("open", dir.path, ErrnoCode(errno)));
    // On success the stream owns fd and closedir closes it; on failure fd is still ours to close,
    // and errno is saved first because close may change it.
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
      const int error = errno;
      ::close(fd);
      return util::Fail(PathError("open", dir.path, ErrnoCode(error)));
    }
    // The copy shares its position with the directory's own descriptor, which an earlier listing left at the end.
    ::rewinddir(stream);
    std::vector<ListedEntry> entries;
    // readdir returns null both at the end and on failure, and only errno tells them apart: it is
    // cleared before the loop and read before closedir can change it.
    errno = 0;
    while (const dirent* found = ::readdir(stream)) {
      const std::string_view name = found->d_name;
      if (name == "." || name == "..") continue;
      entries.push_back({.name = std::string(name), .hostName = std::string(name), .kind = listedKind(found->d_type),
                         .status = std::nullopt});
    }
    const int error = errno;
    ::closedir(stream);
    if (error != 0) return util::Fail(PathError("open", dir.path, ErrnoCode(error)));
    // std::string compares its chars as unsigned bytes, which gives the order List promises
    // whatever the locale: "B" (0x42) comes before "a" (0x61), and both before a name that starts
    // with a non-ASCII character.
    std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
    return entries;
  }

  util::Result<EntryStatus> Status(Directory& parent, const ListedEntry& entry) override {
    auto& dir = static_cast<LinuxDirectory&>(parent);
    TRY_ASSIGN(const int at, descriptorOf(dir));
    struct stat info {};
    if (::fstatat(at, entry.hostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return util::Fail(PathError("lstat", PathOf(parent, entry), ErrnoCode(errno)));
    }
    return statusOf(info);
  }

  util::Result<std::unique_ptr<File>> OpenFile(Directory& parent, const ListedEntry& entry,
                                               EntryStatus& status) override {
    auto& dir = static_cast<LinuxDirectory&>(parent);
    fs::path path = PathOf(parent, entry);
    TRY_ASSIGN(const int at, descriptorOf(dir));
    UniqueFd fd(openRetrying([&] { return ::openat(at, entry.hostName.c_str(), kOpenFileFlags); }, &dir));
    if (!fd) return util::Fail(PathError("open", path, ErrnoCode(errno)));
    TRY_ASSIGN(status, statusOfFile(fd.Get(), path));
    // The kind comes from the open descriptor and not from the name, so the file checked is the
    // one that will be read. On a refusal fd closes itself, while status already holds what was
    // found.
    if (status.kind != FileKind::kRegular) return util::Fail(NotRegularFile(path, status.kind));
    return std::make_unique<LinuxFile>(std::move(fd), std::move(path));
  }

  util::Result<std::size_t> Read(File& file, char* buffer, std::size_t size) override {
    auto& opened = static_cast<LinuxFile&>(file);
    // May give fewer bytes than asked before the end; size must be above 0, or the 0 returned
    // would look like the end. A signal that interrupts the call before a byte was read only
    // repeats it.
    for (;;) {
      const ssize_t got = ::read(opened.fd.Get(), buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return util::Fail(PathError("read", opened.path, ErrnoCode(errno)));
    }
  }

  util::Result<EntryStatus> Status(File& file) override {
    auto& opened = static_cast<LinuxFile&>(file);
    return statusOfFile(opened.fd.Get(), opened.path);
  }

  util::Result<std::string> ReadLink(Directory& parent, const ListedEntry& entry) override {
    auto& dir = static_cast<LinuxDirectory&>(parent);
    TRY_ASSIGN(const int at, descriptorOf(dir));
    std::string text(256, '\0');
    for (;;) {
      const ssize_t length = ::readlinkat(at, entry.hostName.c_str(), text.data(), text.size());
      if (length < 0) return util::Fail(PathError("readlink", PathOf(parent, entry), ErrnoCode(errno)));
      // readlinkat cuts a long target silently and adds no terminator, so a full buffer may hold
      // only a part: a target of 255 bytes is taken at once, one of 256 is read again with room
      // for 512.
      if (static_cast<std::size_t>(length) < text.size()) {
        text.resize(static_cast<std::size_t>(length));
        return text;
      }
      text.resize(text.size() * 2);
    }
  }

  fs::path PathOf(const Directory& parent, const ListedEntry& entry) const override {
    return static_cast<const LinuxDirectory&>(parent).path / entry.hostName;
  }

  fs::path PathOf(const Directory& directory) const override {
    return static_cast<const LinuxDirectory&>(directory).path;
  }

  bool MayBeSameName(std::string_view a, std::string_view b) const override { return a == b; }

  std::optional<FileIdentity> IdentityOf(const fs::path& path) override {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return statusOf(info).identity;
  }

  std::optional<FileIdentity> IdentityOf(Directory& parent, const ListedEntry& entry) override {
    const auto status = Status(parent, entry);
    if (!status) return std::nullopt;
    return status->identity;
  }

  void Register(LinuxDirectory* dir) { open_.push_back(dir); }
  void Unregister(LinuxDirectory* dir) { open_.remove(dir); }

 private:
  static util::Result<EntryStatus> statusOfFile(int fd, const fs::path& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return util::Fail(PathError("stat", path, ErrnoCode(errno)));
    return statusOf(info);
  }

  // The directory's descriptor, opened again by its path when it was closed to spare descriptors.
  util::Result<int> descriptorOf(LinuxDirectory& dir) {
    if (dir.fd) return dir.fd.Get();
    // The top may again be reached through a link. O_NOFOLLOW covers only the last element of the
    // path, so the identity check below is what catches a path that now leads to another
    // directory.
    const int flags = dir.top ? kOpenDirFlags & ~O_NOFOLLOW : kOpenDirFlags;
    UniqueFd fd(openRetrying([&] { return ::open(dir.path.c_str(), flags); }, &dir));
    if (!fd) return util::Fail(PathError("open", dir.path, ErrnoCode(errno)));
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return util::Fail(PathError("stat", dir.path, ErrnoCode(errno)));
    if (statusOf(info).identity != dir.identity) {
      return util::Fail(util::Format("%s was replaced during the copy", PathText(dir.path)));
    }
    dir.fd = std::move(fd);
    return dir.fd.Get();
  }

  // Opens through open(), again when a signal interrupted it, and when the process is out of descriptors
  // closes the outermost directory still open but keep (whose entries are being read) and tries again.
  template <class Open>
  int openRetrying(const Open& open, const LinuxDirectory* keep) {
    // Each shortage closes one more directory before the next try, so the tries end when the open
    // succeeds or when none but keep is left; errno is then still the open's, for the caller's
    // message.
    for (;;) {
      const int fd = open();
      if (fd >= 0) return fd;
      if (errno == EINTR) continue;
      if ((errno != EMFILE && errno != ENFILE) || !releaseOuter(keep)) return fd;
    }
  }

  // Closes one directory per call and passes over those already closed, which would free nothing.
  // The object itself stays usable, as descriptorOf opens it again.
  bool releaseOuter(const LinuxDirectory* keep) {
    for (LinuxDirectory* dir : open_) {
      if (dir == keep || !dir->fd) continue;
      dir->fd.Reset();
      return true;
    }
    return false;
  }

  // Not owned: a directory adds itself when constructed and takes itself out when destroyed. A
  // parent therefore stands before the directories opened from it.
  std::list<LinuxDirectory*> open_;  // oldest first
};

LinuxDirectory::LinuxDirectory(LinuxHost& owner, fs::path name, UniqueFd opened, const EntryStatus& status,
                               bool isTop)
    : host(owner), path(std::move(name)), fd(std::move(opened)), identity(status.identity), top(isTop) {
  host.Register(this);
}

LinuxDirectory::~LinuxDirectory() { host.Unregister(this); }

}  // namespace

// Made at the first call and shared by all walks in the process, its list of open directories
// included: a shortage in one walk may close a directory of another.
TreeHost& HostTree() {
  static LinuxHost host;
  return host;
}

}  // namespace vardoutil
