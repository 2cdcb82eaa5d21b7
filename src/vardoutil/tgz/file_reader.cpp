// Reading an open C stream.
#include "vardoutil/tgz/file_reader.h"

#include <cerrno>

#include "vardoutil/fs/path_error.h"

namespace vardoutil {

// Turns fread's count into a result: bytes that arrived are delivered, and zero means the end
// unless the stream's error flag is set.
util::Result<std::size_t> FileReader::Read(std::span<char> buffer) {
  if (buffer.empty()) return 0;
  errno = 0;
  const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file_);
  if (got == 0 && std::ferror(file_)) {
    // Saved first, as later calls may change errno.
    const int error = errno;
    std::clearerr(file_);
    return util::Fail(OperationError("read", name_, ErrnoCode(error != 0 ? error : EIO)));
  }
  return got;
}

}  // namespace vardoutil
