// CopyFile on POSIX: the kernel copies (or shares) the blocks when it can, read/write otherwise.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "util/format.h"
#include "util/text.h"
#include "vardoutil/copy.h"

namespace vardoutil {
namespace {

constexpr std::size_t kChunk = 1 << 20;

util::Error systemError(const char* operation, const std::filesystem::path& path, int error) {
  return util::Error(util::Format("%s %s: %s", operation, path.string(), util::ReasonText(std::strerror(error))));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

util::Result<> copyByReadWrite(int in, int out, const std::filesystem::path& source,
                               const std::filesystem::path& destination) {
  std::vector<char> buffer(kChunk);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(systemError("read", source, errno));
    if (got == 0) return {};
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return std::unexpected(systemError("write", destination, errno));
      done += put;
    }
  }
}

// copy_file_range keeps the data in the kernel (and lets copy-on-write file systems share extents). It
// refuses some pairs of files (other file systems, special files); those go through the buffer.
util::Result<> copyContents(int in, int out, const std::filesystem::path& source,
                            const std::filesystem::path& destination) {
  bool copied_any = false;
  for (;;) {
    const ssize_t put = ::copy_file_range(in, nullptr, out, nullptr, kChunk * 64, 0);
    if (put > 0) {
      copied_any = true;
      continue;
    }
    if (put == 0) {
      // Some pseudo files report a size of 0 yet have content; a read settles it.
      if (copied_any) return {};
      return copyByReadWrite(in, out, source, destination);
    }
    if (errno == EINTR) continue;
    if (!copied_any && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM ||
                        errno == EBADF)) {
      return copyByReadWrite(in, out, source, destination);
    }
    return std::unexpected(systemError("copy", source, errno));
  }
}

}  // namespace

util::Result<> CopyFile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  const Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return std::unexpected(systemError("open", source, errno));
  const Fd out(::open(destination.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.get() < 0) return std::unexpected(systemError("open", destination, errno));
  TRY(copyContents(in.get(), out.get(), source, destination));
  struct stat info {};
  if (::fstat(in.get(), &info) == 0) (void)::fchmod(out.get(), info.st_mode & 0777);
  return {};
}

}  // namespace vardoutil
