// CopyFile on Windows: a buffered copy of a disk file, then the read-only state through the permission bits.
#include <io.h>
#include <windows.h>
// windows.h names its own CopyFile by a macro; ours is the one defined here.
#undef CopyFile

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

// A name such as NUL or CON, or a pipe's, opens a device rather than a file; what was opened tells.
FileKind openedKind(std::FILE* file) {
  switch (::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file))))) {
    case FILE_TYPE_DISK: return FileKind::kRegular;
    case FILE_TYPE_CHAR: return FileKind::kCharDevice;
    case FILE_TYPE_PIPE: return FileKind::kFifo;
    default: return FileKind::kOther;
  }
}

}  // namespace

util::Result<> CopyFile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  const File in(_wfopen(source.c_str(), L"rb"));
  if (!in) return std::unexpected(systemError("open", source, errno));
  if (const FileKind kind = openedKind(in.get()); kind != FileKind::kRegular) {
    return util::Fail(NotRegularFile(source, kind));
  }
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
