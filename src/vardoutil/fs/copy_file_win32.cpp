// CopyFile on Windows: a buffered copy of a disk file, then the read-only state through the permission bits.
#include <io.h>
#include <windows.h>
// windows.h names its own CopyFile by a macro; ours is the one defined here.
#undef CopyFile

#include <cerrno>
#include <cstdio>
#include <vector>

#include "vardoutil/fs/copy_file.h"
#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/open_file.h"

namespace vardoutil {
namespace {

constexpr std::size_t kChunk = 1 << 20;

util::Error systemError(const char* operation, const std::filesystem::path& path, int error) {
  return PathError(operation, path, ErrnoCode(error));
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
  TRY_ASSIGN(const FileHandle in, OpenFile(source, "rb"));
  if (const FileKind kind = openedKind(in.get()); kind != FileKind::kRegular) {
    return util::Fail(NotRegularFile(source, kind));
  }
  // "w+b" creates or truncates; the C runtime gives a new file read and write permission.
  TRY_ASSIGN(const FileHandle out, OpenFile(destination, "w+b"));
  std::vector<char> buffer(kChunk);
  for (;;) {
    TRY(RefuseIfInterrupted("read", source));
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (got > 0 && std::fwrite(buffer.data(), 1, got, out.get()) != got) {
      return util::Fail(systemError("write", destination, errno));
    }
    if (got < buffer.size()) {
      if (std::ferror(in.get())) return util::Fail(systemError("read", source, errno));
      break;
    }
  }
  if (std::fflush(out.get()) != 0) return util::Fail(systemError("write", destination, errno));
  // The read-only attribute is all of the permission bits that Windows keeps.
  const DWORD from = ::GetFileAttributesW(LongPath(source).c_str());
  const std::wstring to = LongPath(destination);
  const DWORD attributes = ::GetFileAttributesW(to.c_str());
  if (from != INVALID_FILE_ATTRIBUTES && attributes != INVALID_FILE_ATTRIBUTES) {
    ::SetFileAttributesW(to.c_str(), (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) |
                                         (from & FILE_ATTRIBUTE_READONLY));
  }
  return {};
}

}  // namespace vardoutil
