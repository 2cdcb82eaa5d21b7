// Copying a file's content between open descriptors on Linux, for copies that open their files themselves
// (relative to directory descriptors, say).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "util/error.h"
#include "vardoutil/fs/fd.h"

namespace vardoutil {

// Opens a source file for reading without waiting: a named pipe or device that takes the place of a
// checked file between the check and the open is opened at once and then refused by its fstat.
inline constexpr int kOpenSourceFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Copies regular files' content between open descriptors. The kernel copies (or shares) the blocks when it
// can, pread/pwrite otherwise; the holes of a sparse source stay holes. One copier serves a whole tree:
// its buffer, and whether the kernel copy works between the two file systems, carry over from file to file.
class ContentCopier {
 public:
  // Copies what in holds up to the size in its status (info, from fstat) into out, a new empty file: the
  // copy is the file as it was when it was opened, even if it grows meanwhile. A file whose status says
  // size 0 is read to its end, as some pseudo files have content they do not announce.
  util::Result<> Copy(int in, int out, const struct stat& info, const std::filesystem::path& source,
                      const std::filesystem::path& destination);

 private:
  struct Names {
    const std::filesystem::path& source;
    const std::filesystem::path& destination;
  };

  util::Result<> copySparse(int in, int out, off_t size, const Names& names);
  util::Result<> copyRange(int in, int out, off_t offset, off_t length, const Names& names);
  util::Result<bool> copyByKernel(int in, int out, off_t& offset, off_t& length, const Names& names);
  util::Result<bool> copyByBuffer(int in, int out, off_t& offset, off_t& length, const Names& names);

  std::vector<char> buffer_;
  bool kernelCopyWorks_ = true;
};

}  // namespace vardoutil
