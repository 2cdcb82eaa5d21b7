// Manifest file I/O over C streams, which report the system's error number on failure.
#include "vardopack/manifest_file.h"

#include <cerrno>
#include <memory>
#include <system_error>

#include "util/format.h"
#include "vardoutil/os_file.h"

namespace vardopack {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

util::Error systemError(std::string_view operation, const std::filesystem::path& path, int number) {
  const std::string reason = number != 0 ? std::generic_category().message(number) : "unknown error";
  return util::Error(util::Format("%s %s: %s", operation, vardoutil::PathText(path), reason));
}

util::Result<FileHandle> open(const std::filesystem::path& path, const char* mode) {
  errno = 0;
  FileHandle file(OpenFile(path, mode));
  if (!file) return util::Fail(systemError("open", path, errno));
  return file;
}

}  // namespace

util::Result<std::string> ReadWholeFile(const std::filesystem::path& path) {
  TRY_ASSIGN(FileHandle file, open(path, "rb"));
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    errno = 0;
    const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
    data.append(buffer, count);
    if (count == sizeof buffer) continue;
    if (std::ferror(file.get())) return util::Fail(systemError("read", path, errno));
    return data;
  }
}

util::Result<> WriteWholeFile(const std::filesystem::path& path, std::string_view data) {
  TRY_ASSIGN(FileHandle file, open(path, "wb"));
  errno = 0;
  if (std::fwrite(data.data(), 1, data.size(), file.get()) != data.size() || std::fflush(file.get()) != 0)
    return util::Fail(systemError("write", path, errno));
  return {};
}

util::Result<> CreateEmptyFile(const std::filesystem::path& path) {
  TRY(open(path, "wb"));
  return {};
}

}  // namespace vardopack
