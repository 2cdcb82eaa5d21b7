// Removing a tree on Windows, where a read-only attribute keeps a file or directory from being deleted and
// a directory link or junction must go as itself: the walk never enters one.
#include <windows.h>

#include <string>

#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/remove_tree.h"
#include "vardoutil/fs/share_retry_win32.h"

namespace vardoutil {
namespace {

bool isMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// What a pass did: its first failure, and how many entries it removed.
struct Pass {
  DWORD failure = ERROR_SUCCESS;
  std::size_t removed = 0;

  void Add(DWORD error) {
    if (error == ERROR_SUCCESS) ++removed;
    if (failure == ERROR_SUCCESS) failure = error;
  }
};

bool isGone(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && isMissing(::GetLastError());
}

// Removes one entry that has nothing below it (or is a link): a directory link or junction with
// RemoveDirectoryW, which takes the link and never what it leads to. The read-only attribute goes first.
// An entry that another program holds open, sharing it, is only marked for deletion and stays until that
// program lets go: held all the same.
DWORD removeEntry(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(path.c_str())
                                                                     : ::DeleteFileW(path.c_str());
  if (removed) return isGone(path) ? ERROR_SUCCESS : ERROR_SHARING_VIOLATION;
  const DWORD error = LastFileError();
  return isMissing(error) ? ERROR_SUCCESS : error;
}

// Removes what is below directory, depth first; the walk goes on past failures.
void emptyDirectory(const std::wstring& directory, Pass& pass) {
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileExW((directory + L"\\*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (!isMissing(error)) pass.Add(error);
    return;
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // Deep below a short root the path can still outgrow the limit.
    const std::wstring child = LongPath(std::filesystem::path(directory + L"\\" + std::wstring(name)));
    const DWORD attributes = found.dwFileAttributes;
    const bool entered =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    // A directory that could not be emptied fails to go as well; the failure below is the one kept.
    if (entered) emptyDirectory(child, pass);
    pass.Add(removeEntry(child, attributes));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
}

// One pass over the tree at path.
Pass removeOnce(const std::wstring& path) {
  Pass pass;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (!isMissing(error)) pass.Add(error);
    return pass;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    emptyDirectory(path, pass);
    if (pass.failure != ERROR_SUCCESS) return pass;
  }
  pass.Add(removeEntry(path, attributes));
  return pass;
}

// Passes back to back while they remove something: a writer still at work in the tree (the threads of an
// interrupted build) adds entries while it is being removed, and the file it holds open cannot be deleted
// until it closes it, but it still moves and stops at its first failure, once the directory it fills is
// gone. What stays is held by another program, and is waited for.
DWORD removeTree(const std::filesystem::path& path) {
  const std::wstring native = LongPath(path);
  DWORD left = ERROR_SUCCESS;
  (void)RetryWhileShared([&] {
    for (;;) {
      const Pass pass = removeOnce(native);
      if (isGone(native)) return left = ERROR_SUCCESS;
      left = pass.failure != ERROR_SUCCESS ? pass.failure : ERROR_DIR_NOT_EMPTY;
      if (pass.removed == 0) return left;
    }
  });
  return left;
}

}  // namespace

util::Result<> RemoveTree(const std::filesystem::path& path) {
  const DWORD error = removeTree(path);
  if (error == ERROR_SUCCESS) return {};
  return util::Fail(PathError("remove", path, SystemError(error)));
}

// The other threads go on while the console's handler runs, so the allocator is free to use.
void RemoveTreeForInterrupt(const std::filesystem::path& path) noexcept {
  try {
    (void)removeTree(path);
  } catch (...) {
  }
}

}  // namespace vardoutil
