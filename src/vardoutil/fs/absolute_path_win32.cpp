// Absolute paths on Windows: the system's own reading of the text, whatever its form. The C++ library's
// reading strips the leading pair of separators from "\\?\…", "\\.\…" and "\\server\…" before asking the
// system, which then reads them as rooted on the working drive.
#include <windows.h>

#include <string>

#include "vardoutil/fs/absolute_path.h"
#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {

util::Result<std::filesystem::path> AbsolutePath(const std::filesystem::path& path) {
  // The verbatim form is absolute as it stands, and the system leaves it as it is.
  if (path.native().starts_with(L"\\\\?\\")) return CleanPath(path);
  TRY_ASSIGN(const std::wstring full, FullPathName(path.native()));
  return CleanPath(std::filesystem::path(full));
}

}  // namespace vardoutil
