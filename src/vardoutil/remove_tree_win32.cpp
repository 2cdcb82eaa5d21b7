// Removing a tree on Windows, where a read-only attribute keeps a file or directory from being deleted and
// a directory link or junction must go as itself: the walk never enters one.
#include <windows.h>

#include <string>

#include "vardoutil/exclusive.h"
#include "vardoutil/interrupt_cleanup.h"
#include "vardoutil/long_path_win32.h"
#include "vardoutil/path_error.h"

namespace vardoutil {
namespace {

// A writer still at work in the tree (the threads of an interrupted build) can add entries while it is
// being removed; each pass removes what it finds, and once the root itself is gone nothing can be added.
constexpr int kPasses = 100;

bool isMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Removes one entry that has nothing below it (or is a link): a directory link or junction with
// RemoveDirectoryW, which takes the link and never what it leads to. The read-only attribute goes first.
DWORD removeEntry(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(path.c_str())
                                                                     : ::DeleteFileW(path.c_str());
  if (removed) return ERROR_SUCCESS;
  const DWORD error = ::GetLastError();
  return isMissing(error) ? ERROR_SUCCESS : error;
}

// Removes what is below directory, depth first; the first failure is kept and the walk goes on.
DWORD emptyDirectory(const std::wstring& directory) {
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileExW((directory + L"\\*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return isMissing(error) ? ERROR_SUCCESS : error;
  }
  DWORD failure = ERROR_SUCCESS;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // Deep below a short root the path can still outgrow the limit.
    const std::wstring child = LongPath(std::filesystem::path(directory + L"\\" + std::wstring(name)));
    const DWORD attributes = found.dwFileAttributes;
    const bool entered =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    DWORD error = entered ? emptyDirectory(child) : ERROR_SUCCESS;
    if (error == ERROR_SUCCESS) error = removeEntry(child, attributes);
    if (failure == ERROR_SUCCESS) failure = error;
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return failure;
}

// One pass over the tree at path; ERROR_SUCCESS once nothing is left of it.
DWORD removeOnce(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return isMissing(error) ? ERROR_SUCCESS : error;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    if (const DWORD error = emptyDirectory(path); error != ERROR_SUCCESS) return error;
  }
  return removeEntry(path, attributes);
}

DWORD removeTree(const std::filesystem::path& path) {
  const std::wstring native = LongPath(path);
  DWORD error = ERROR_SUCCESS;
  for (int pass = 0; pass < kPasses; ++pass) {
    error = removeOnce(native);
    if (::GetFileAttributesW(native.c_str()) == INVALID_FILE_ATTRIBUTES && isMissing(::GetLastError())) {
      return ERROR_SUCCESS;
    }
  }
  return error != ERROR_SUCCESS ? error : ERROR_DIR_NOT_EMPTY;
}

}  // namespace

util::Result<> RemoveTree(const std::filesystem::path& path) {
  const DWORD error = removeTree(path);
  if (error == ERROR_SUCCESS) return {};
  return util::Fail(PathError("remove", path, std::error_code(static_cast<int>(error), std::system_category())));
}

// The other threads go on while the console's handler runs, so the allocator is free to use.
void RemoveForInterrupt(const std::filesystem::path& path) noexcept {
  try {
    (void)removeTree(path);
  } catch (...) {
  }
}

}  // namespace vardoutil
