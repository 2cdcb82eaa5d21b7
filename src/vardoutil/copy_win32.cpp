// CopyFile on Windows: a buffered copy, then the read-only state through the permission bits.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "util/format.h"
#include "util/text.h"
#include "vardoutil/copy.h"

namespace vardoutil {
namespace {

constexpr std::size_t kChunk = 1 << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

util::Error systemError(const char* operation, const std::filesystem::path& path, int error) {
  return util::Error(util::Format("%s %s: %s", operation, path.string(), util::ReasonText(std::strerror(error))));
}

}  // namespace

util::Result<> CopyFile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  const File in(_wfopen(source.c_str(), L"rb"));
  if (!in) return std::unexpected(systemError("open", source, errno));
  // "w+b" creates or truncates; the C runtime gives a new file read and write permission.
  const File out(_wfopen(destination.c_str(), L"w+b"));
  if (!out) return std::unexpected(systemError("open", destination, errno));
  std::vector<char> buffer(kChunk);
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (got > 0 && std::fwrite(buffer.data(), 1, got, out.get()) != got) {
      return std::unexpected(systemError("write", destination, errno));
    }
    if (got < buffer.size()) {
      if (std::ferror(in.get())) return std::unexpected(systemError("read", source, errno));
      break;
    }
  }
  if (std::fflush(out.get()) != 0) return std::unexpected(systemError("write", destination, errno));
  std::error_code ignored;
  const auto status = std::filesystem::status(source, ignored);
  if (!ignored) std::filesystem::permissions(destination, status.permissions(), ignored);
  return {};
}

}  // namespace vardoutil
