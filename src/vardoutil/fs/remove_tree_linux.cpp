// Removing a tree on POSIX hosts with at most two descriptors, whatever its depth, and without allocating
// memory, so that the interrupt can use it while the other threads stand still wherever they were
// stopped, inside the allocator included. Only the directory being emptied is open: going down opens the
// child and closes the parent, coming back up opens "..". Nothing else moves directories in the tree
// while it goes, so ".." always leads back the way the walk came. A file costs one unlinkat.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/remove_tree.h"

namespace vardoutil {
namespace {

// A writer still at work in the tree can add entries while it is being removed; each pass removes what
// it finds, and once the root itself is gone nothing can be added below it. A writer that outpaces this
// many passes wins, and the failure is returned.
constexpr int kPasses = 100;

// What emptying one directory as far as its next non-empty subdirectory came to, when not that
// subdirectory's descriptor.
constexpr int kNothingLeft = -1;
constexpr int kStopped = -2;  // errno tells why

// Bytes of directory entries read at a time.
constexpr std::size_t kListing = 16 * 1024;

int openDirectory(int at, const char* name) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(at, name, kFlags);
  // Only a directory that keeps its owner out fails so (a link or a file fails otherwise); it is going
  // anyway, so it is opened up.
  if (fd < 0 && errno == EACCES && ::fchmodat(at, name, S_IRWXU, 0) == 0) fd = ::openat(at, name, kFlags);
  return fd;
}

// Calls remove, and once more after opening up the directory at dirFd when that keeps its owner out.
template <class Remove>
int withOwnerAccess(int dirFd, Remove remove) {
  if (remove() == 0) return 0;
  if (errno != EACCES || ::fchmod(dirFd, S_IRWXU) != 0) return -1;
  return remove();
}

bool isDotOrDotDot(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Going down and back up without removing anything this many times in a row means a directory that
// stays non-empty however often it is emptied.
constexpr std::size_t kIdleSteps = std::size_t{1} << 20;

// One walk through the tree below the root, holding one directory open at a time.
class Walk {
 public:
  enum class End { kEmptied, kLostTheWay, kFailed };

  // Removes everything below the directory open at fd, which it takes over. kLostTheWay when a
  // directory on the way was removed by someone else meanwhile, so that ".." no longer leads anywhere;
  // kFailed with errno set.
  End EmptyTree(int fd) {
    for (;;) {
      const int next = emptyUntilSubdirectory(fd);
      if (next >= 0) {
        ::close(fd);
        fd = next;
        ++depth_;
        if (++idleSteps_ > kIdleSteps) return fail(ENOTEMPTY);
        continue;
      }
      if (next == kStopped || depth_ == 0) {
        const int error = errno;
        ::close(fd);
        return next == kStopped ? fail(error) : End::kEmptied;
      }
      const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      if (parent < 0) return End::kLostTheWay;
      fd = parent;
      --depth_;
    }
  }

 private:
  static End fail(int error) {
    errno = error;
    return End::kFailed;
  }

  // Removes the entries of the directory open at fd, in the order listed, up to the first subdirectory
  // that is not empty, and returns that subdirectory opened; kNothingLeft when nothing is left to remove.
  // A subdirectory emptied earlier is removed when it is listed again.
  int emptyUntilSubdirectory(int fd) {
    alignas(dirent64) char listing[kListing];
    for (;;) {
      const ssize_t size = ::getdents64(fd, listing, sizeof listing);
      if (size < 0) return kStopped;
      if (size == 0) return kNothingLeft;
      for (ssize_t at = 0; at < size;) {
        const auto* entry = reinterpret_cast<const dirent64*>(listing + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (isDotOrDotDot(name)) continue;
        if (entry->d_type != DT_DIR) {
          if (withOwnerAccess(fd, [&] { return ::unlinkat(fd, name, 0); }) == 0) {
            idleSteps_ = 0;
            continue;
          }
          if (errno == ENOENT) continue;
          if (errno != EISDIR && !(errno == EPERM && entry->d_type == DT_UNKNOWN)) return kStopped;
        }
        if (withOwnerAccess(fd, [&] { return ::unlinkat(fd, name, AT_REMOVEDIR); }) == 0) {
          idleSteps_ = 0;
          continue;
        }
        if (errno == ENOENT) continue;
        if (errno == ENOTDIR && (::unlinkat(fd, name, 0) == 0 || errno == ENOENT)) continue;  // replaced meanwhile
        if (errno != ENOTEMPTY && errno != EEXIST) return kStopped;
        const int child = openDirectory(fd, name);
        if (child >= 0) return child;
        if (errno != ENOENT) return kStopped;
      }
    }
  }

  std::size_t depth_ = 0;
  std::size_t idleSteps_ = 0;
};

// 0, or the error number of the failure that stopped the removal.
int removeTree(const char* root) noexcept {
  for (int pass = 0; pass < kPasses; ++pass) {
    const int fd = openDirectory(AT_FDCWD, root);
    if (fd < 0) {
      if (errno == ENOENT) return 0;
      if (errno != ENOTDIR && errno != ELOOP) return errno;
      // Not a directory, or a link: the entry itself goes, never what a link points to.
      return ::unlink(root) == 0 || errno == ENOENT ? 0 : errno;
    }
    const Walk::End walk = Walk().EmptyTree(fd);
    if (walk == Walk::End::kFailed) return errno;
    if (walk == Walk::End::kLostTheWay) continue;
    if (::rmdir(root) == 0 || errno == ENOENT) return 0;
    if (errno != ENOTEMPTY && errno != EEXIST) return errno;
  }
  return ENOTEMPTY;
}

}  // namespace

util::Result<> RemoveTree(const std::filesystem::path& path) {
  const int error = removeTree(path.c_str());
  if (error == 0) return {};
  return util::Fail(PathError("remove", path, ErrnoCode(error)));
}

void RemoveTreeForInterrupt(const std::filesystem::path& path) noexcept { (void)removeTree(path.c_str()); }

}  // namespace vardoutil
