// Removing a tree on Windows, where a read-only attribute keeps a file or directory from being deleted and
// a directory link or junction must go as itself: the walk never enters one.
#include <windows.h>

#include <string>

#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/remove_tree.h"

namespace vardoutil {
namespace {

// A writer still at work in the tree (the threads of an interrupted build) adds entries while it is
// being removed, and the file it holds open cannot be deleted until it closes it. Passes go on while
// they remove something, since the writer then still moves and will stop at its first failure, once
// the directory it fills is gone; this long without removing anything (longer than copying any one
// file should take) means that something holds on for good.
constexpr ULONGLONG kIdleLimitMilliseconds = 2000;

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

bool isGone(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES && isMissing(::GetLastError());
}

DWORD removeTree(const std::filesystem::path& path) {
  const std::wstring native = LongPath(path);
  ULONGLONG lastRemoval = ::GetTickCount64();
  for (;;) {
    const Pass pass = removeOnce(native);
    if (isGone(native)) return ERROR_SUCCESS;
    const ULONGLONG now = ::GetTickCount64();
    if (pass.removed > 0) {
      lastRemoval = now;
    } else if (now - lastRemoval >= kIdleLimitMilliseconds) {
      return pass.failure != ERROR_SUCCESS ? pass.failure : ERROR_DIR_NOT_EMPTY;
    } else {
      ::Sleep(1);
    }
  }
}

}  // namespace

util::Result<> RemoveTree(const std::filesystem::path& path) {
  const DWORD error = removeTree(path);
  if (error == ERROR_SUCCESS) return {};
  return util::Fail(PathError("remove", path, std::error_code(static_cast<int>(error), std::system_category())));
}

// The other threads go on while the console's handler runs, so the allocator is free to use.
void RemoveTreeForInterrupt(const std::filesystem::path& path) noexcept {
  try {
    (void)removeTree(path);
  } catch (...) {
  }
}

}  // namespace vardoutil
