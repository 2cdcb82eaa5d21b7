// Opening a file as a C stream on Windows, whatever characters its path holds.
#include <stdio.h>

#include <cerrno>
#include <string>

#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/open_file.h"

namespace vardoutil {

namespace fs = std::filesystem;

util::Result<FileHandle> OpenFile(const fs::path& path, const char* mode, ReasonCase reasonCase) {
  TRY(RefuseIfInterrupted("open", path));
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  errno = 0;
  FileHandle file(::_wfopen(LongPath(path).c_str(), wideMode.c_str()));
  if (!file) return util::Fail(PathError("open", path, ErrnoCode(errno), reasonCase));
  return file;
}

}  // namespace vardoutil
