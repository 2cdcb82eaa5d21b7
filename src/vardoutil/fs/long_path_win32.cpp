// How the Windows file-system layer hands paths to the system, and how it words the system's failures.
#include <windows.h>

#include <cerrno>
#include <string>

#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLongPathFrom = 248;

}  // namespace

bool IsMissingError(unsigned long error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

// The C runtime's word for the commonest failures, which these calls reported before they went to the
// system directly; the system's own for the rest.
std::error_code RuntimeError(unsigned long error) {
  if (IsMissingError(error)) return ErrnoCode(ENOENT);
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return ErrnoCode(EEXIST);
  // A file another program holds without sharing reads as one the user may not open, as the runtime said.
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    return ErrnoCode(EACCES);
  }
  if (error == ERROR_DIRECTORY) return ErrnoCode(ENOTDIR);
  return {static_cast<int>(error), std::system_category()};
}

std::error_code LastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

std::error_code LastRuntimeError() { return RuntimeError(::GetLastError()); }

std::wstring LongPath(const fs::path& path) {
  const std::wstring& text = path.native();
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  const bool share = text.size() > 2 && separator(text[0]) && separator(text[1]) && !separator(text[2]) &&
                     text[2] != L'?' && text[2] != L'.';
  if (text.size() < kLongPathFrom || !(share || path.is_absolute()) || text.starts_with(L"\\\\?\\") ||
      text.starts_with(L"\\\\.\\")) {
    return text;
  }
  if (share) return L"\\\\?\\UNC\\" + PathFromText(CleanPathText(PathText(path))).native().substr(2);
  std::wstring normal = path.lexically_normal().make_preferred().native();
  if (normal.size() > 3 && normal.back() == L'\\') normal.pop_back();
  return L"\\\\?\\" + normal;
}

}  // namespace vardoutil
