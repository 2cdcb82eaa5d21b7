// Making and listing directories on Windows.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "util/utf16.h"
#include "vardoutil/fs/directory.h"
#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/share_retry_win32.h"
#include "vardoutil/fs/status.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// Search handles must be closed with FindClose, not CloseHandle.
struct FindCloser {
  void operator()(HANDLE handle) const { ::FindClose(handle); }
};

}  // namespace

// Permission bits reduce to a read-only flag here; a new directory is writable.
util::Result<> MakeDir(const fs::path& path, fs::perms, ReasonCase reasonCase) {
  TRY(RefuseIfInterrupted("mkdir", path));
  if (::CreateDirectoryW(LongPath(path).c_str(), nullptr)) return {};
  // Taken before EntryTypeOf, whose own system calls could replace the last error.
  const std::error_code error = RuntimeError(::GetLastError());
  // Whatever the error was, an existing directory counts as success: a drive root, for instance,
  // can report access denied instead of already exists.
  if (const auto type = EntryTypeOf(path, FollowLinks::kYes); type && *type == EntryType::kDirectory) return {};
  return util::Fail(PathError("mkdir", path, error, reasonCase));
}

util::Result<std::vector<std::string>> ListDirectory(const fs::path& path) {
  TRY(RefuseIfInterrupted("open", path));
  const std::wstring pattern = LongPath(path / L"*");
  WIN32_FIND_DATAW found{};
  HANDLE first = INVALID_HANDLE_VALUE;
  // first and found are captured by reference and keep the outcome of the last attempt.
  const unsigned long opened = RetryWhileShared([&] {
    first = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    return first == INVALID_HANDLE_VALUE ? LastFileError() : ERROR_SUCCESS;
  });
  if (first == INVALID_HANDLE_VALUE) return util::Fail(PathError("open", path, RuntimeError(opened)));
  // Wrapped only after the check, since INVALID_HANDLE_VALUE is not null and would be passed to
  // FindClose.
  const std::unique_ptr<void, FindCloser> find(first);
  std::vector<std::string> names;
  // The open call has already filled found with the first entry, so it is handled before asking
  // for the next.
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(util::Utf16ToUtf8(name));
  } while (::FindNextFileW(find.get(), &found));
  // FindNextFileW returns false at the end and on failure alike; the last error separates them.
  if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
    return util::Fail(PathError("readdir", path, RuntimeError(error)));
  }
  // Sorting follows the conversion because UTF-16 order differs: U+1F600 starts with unit D83D,
  // below U+FF5E, but its UTF-8 form starts with F0, above EF.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vardoutil
