// Status queries on Windows.
#include <windows.h>

#include "vardoutil/fs/attributes_win32.h"
#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/share_retry_win32.h"
#include "vardoutil/fs/status.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// Absence is an answer and not an error: a code that IsMissingError accepts becomes kMissing,
// while another becomes a failure worded with the path.
util::Result<EntryType> missingOrFailure(const fs::path& path, DWORD error) {
  if (IsMissingError(error)) return EntryType::kMissing;
  return util::Fail(PathError("stat", path, SystemError(error)));
}

EntryType typeOf(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::kDirectory : EntryType::kOther;
}

}  // namespace

// Asks by name first, which needs no handle and settles whatever is not a reparse point. A reparse
// point's own attributes say nothing of its target, so the path is then opened, which follows it,
// and the attributes are read from the handle.
std::expected<FollowedAttributes, DWORD> FollowedAttributesOf(const fs::path& path) {
  const std::wstring native = LongPath(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(native.c_str(), GetFileExInfoStandard, &data)) return std::unexpected(::GetLastError());
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return FollowedAttributes{data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime};
  }
  // Asking for no access meets no other program's sharing, but a file being deleted still refuses it.
  HANDLE handle = INVALID_HANDLE_VALUE;
  const unsigned long error = RetryWhileShared([&] {
    // Without FILE_FLAG_OPEN_REPARSE_POINT the open goes through a link to its target;
    // FILE_FLAG_BACKUP_SEMANTICS is needed for a target that is a directory.
    handle = ::CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return handle == INVALID_HANDLE_VALUE ? LastFileError() : ERROR_SUCCESS;
  });
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(error);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = ::GetFileInformationByHandle(handle, &info);
  // Read before CloseHandle, which may overwrite the thread's last error; it counts only when the
  // query failed.
  const DWORD failure = ::GetLastError();
  ::CloseHandle(handle);
  if (!read) return std::unexpected(failure);
  return FollowedAttributes{info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime};
}

util::Result<EntryType> EntryTypeOf(const fs::path& path, FollowLinks follow) {
  if (follow == FollowLinks::kYes) {
    const auto found = FollowedAttributesOf(path);
    if (!found) return missingOrFailure(path, found.error());
    return typeOf(found->attributes);
  }
  const DWORD attributes = ::GetFileAttributesW(LongPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return missingOrFailure(path, ::GetLastError());
  // Tested before the directory bit, since a junction or a symbolic link to a directory carries
  // both and would otherwise be taken for a directory.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryType::kSymlink;
  return typeOf(attributes);
}

bool IsFileExist(const fs::path& path) {
  const auto type = EntryTypeOf(path, FollowLinks::kYes);
  return !type || *type != EntryType::kMissing;
}

}  // namespace vardoutil
