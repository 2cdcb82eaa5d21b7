// Opening a file as a C stream on Windows, whatever characters its path holds.
#include <stdio.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/open_file.h"
#include "vardoutil/fs/share_retry_win32.h"

namespace vardoutil {

namespace fs = std::filesystem;

util::Result<FileHandle> OpenFile(const fs::path& path, const char* mode, ReasonCase reasonCase) {
  TRY(RefuseIfInterrupted("open", path));
  const std::wstring native = LongPath(path);
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  FileHandle file;
  int error = 0;
  const unsigned long systemError = RetryWhileShared([&] {
    // The runtime leaves the system's error in place only where the system refused.
    ::SetLastError(ERROR_SUCCESS);
    errno = 0;
    file.reset(::_wfopen(native.c_str(), wideMode.c_str()));
    error = errno;
    return file ? ERROR_SUCCESS : LastFileError();
  });
  if (file) return file;
  return util::Fail(PathError("open", path, RuntimeCallError(error, systemError), reasonCase));
}

}  // namespace vardoutil
