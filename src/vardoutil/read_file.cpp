// Reading a whole small file into memory, with the system's reason on failure.
#include "vardoutil/read_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "util/format.h"
#include "util/text.h"

namespace vardoutil {
namespace {

// Opens a file in binary mode, collects its bytes in 16 KiB pieces and closes it on every way out
// through the smart pointer.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::FILE* openForReading(const std::filesystem::path& path) {
#ifdef _WIN32
  // Windows paths hold wide characters, so the wide open is needed.
  return _wfopen(path.c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

}  // namespace

util::Result<std::string> ReadWholeFile(const std::filesystem::path& path) {
  const std::unique_ptr<std::FILE, FileCloser> file(openForReading(path));
  if (!file) return util::Fail(util::Format("open %s: %s", path.string(), util::ReasonText(std::strerror(errno))));
  std::string content;
  char buffer[1 << 14];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    content.append(buffer, got);
    // A short count means the end or an error. A file of exactly 16384 bytes takes a second read,
    // which returns 0.
    if (got < sizeof buffer) break;
  }
  // Tells a failed read from a normal end.
  if (std::ferror(file.get()))
    return util::Fail(util::Format("read %s: %s", path.string(), util::ReasonText(std::strerror(errno))));
  return content;
}

}  // namespace vardoutil
