// Reading a whole small file into memory, with the system's reason on failure.
#include "vardoutil/fs/read_file.h"

#include <cerrno>

#include "vardoutil/fs/open_file.h"

namespace vardoutil {

util::Result<std::string> ReadWholeFile(const std::filesystem::path& path, ReasonCase reasonCase) {
  TRY_ASSIGN(const FileHandle file, OpenFile(path, "rb", reasonCase));
  std::string content;
  char buffer[1 << 14];
  for (;;) {
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    content.append(buffer, got);
    if (got == sizeof buffer) continue;
    if (!std::ferror(file.get())) return content;
    if (errno != EINTR) return util::Fail(PathError("read", path, ErrnoCode(errno), reasonCase));
    std::clearerr(file.get());
  }
}

}  // namespace vardoutil
