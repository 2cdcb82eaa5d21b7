// Content copies on Linux: the kernel copies (or shares) the blocks when it can, pread/pwrite otherwise, and
// the holes of a sparse file are skipped rather than written as zeros.
#include "vardoutil/fs/content_copier_linux.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "vardoutil/fs/path_error.h"

namespace vardoutil {
namespace {

constexpr std::size_t kChunk = 1 << 20;
constexpr off_t kKernelChunk = off_t{1} << 30;

// copy_file_range refuses some pairs of files (other file systems, some special file systems); those go
// through the buffer instead.
bool kernelCopyRefused(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == EPERM ||
         error == EBADF;
}

// Fewer allocated blocks than the size needs: some of it may be a hole (or compressed; the seeks tell).
// Small files are left alone: file systems that keep them inline or compressed report few blocks, and a
// hole in them would save little.
bool mayHaveHoles(const struct stat& info) {
  constexpr off_t kSmall = 64 << 10;
  return info.st_size > kSmall && info.st_blocks * 512 < info.st_size;
}

}  // namespace

util::Result<> ContentCopier::Copy(int in, int out, const struct stat& info, const std::filesystem::path& source,
                                   const std::filesystem::path& destination) {
  const Names names{source, destination};
  if (info.st_size == 0) {
    off_t offset = 0;
    off_t length = std::numeric_limits<off_t>::max();
    for (;;) {
      TRY_ASSIGN(const bool more, copyByBuffer(in, out, offset, length, names));
      if (!more) return {};
    }
  }
  if (mayHaveHoles(info)) return copySparse(in, out, info.st_size, names);
  return copyRange(in, out, 0, info.st_size, names);
}

// Copies the data regions one by one; the gaps between them are never written, so they stay holes, and
// the final length makes a trailing hole.
util::Result<> ContentCopier::copySparse(int in, int out, off_t size, const Names& names) {
  for (off_t position = 0; position < size;) {
    const off_t data = ::lseek(in, position, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;
    // A file system that cannot tell data from holes gets a plain copy.
    if (data < 0) return copyRange(in, out, position, size - position, names);
    if (data >= size) break;
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    TRY(copyRange(in, out, data, hole - data, names));
    position = hole;
  }
  if (::ftruncate(out, size) != 0) return util::Fail(PathError("write", names.destination, ErrnoCode(errno)));
  return {};
}

util::Result<> ContentCopier::copyRange(int in, int out, off_t offset, off_t length, const Names& names) {
  while (length > 0) {
    TRY_ASSIGN(const bool more, kernelCopyWorks_ ? copyByKernel(in, out, offset, length, names)
                                                 : copyByBuffer(in, out, offset, length, names));
    if (!more) return {};
  }
  return {};
}

// One step of the copy at the same offset in both files; false once the source has ended.
util::Result<bool> ContentCopier::copyByKernel(int in, int out, off_t& offset, off_t& length, const Names& names) {
  off_t inOffset = offset;
  off_t outOffset = offset;
  const auto want = static_cast<std::size_t>(std::min(length, kKernelChunk));
  const ssize_t copied = ::copy_file_range(in, &inOffset, out, &outOffset, want, 0);
  if (copied == 0) return false;
  if (copied > 0) {
    offset += copied;
    length -= copied;
    return true;
  }
  if (errno == EINTR) return true;
  if (!kernelCopyRefused(errno)) return util::Fail(PathError("copy", names.source, ErrnoCode(errno)));
  kernelCopyWorks_ = false;
  return true;
}

util::Result<bool> ContentCopier::copyByBuffer(int in, int out, off_t& offset, off_t& length, const Names& names) {
  buffer_.resize(kChunk);
  const auto want = static_cast<std::size_t>(std::min(length, static_cast<off_t>(buffer_.size())));
  const ssize_t got = ::pread(in, buffer_.data(), want, offset);
  if (got == 0) return false;
  if (got < 0) {
    if (errno == EINTR) return true;
    return util::Fail(PathError("read", names.source, ErrnoCode(errno)));
  }
  for (ssize_t done = 0; done < got;) {
    const ssize_t put = ::pwrite(out, buffer_.data() + done, static_cast<std::size_t>(got - done), offset + done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return util::Fail(PathError("write", names.destination, ErrnoCode(errno)));
    done += put;
  }
  offset += got;
  length -= got;
  return true;
}

}  // namespace vardoutil
