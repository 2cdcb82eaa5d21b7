// Putting finished files in place on Windows.
#include <windows.h>

#include "util/interrupted.h"
#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/put_in_place.h"
#include "vardoutil/fs/share_retry_win32.h"
#include "vardoutil/fs/status.h"

namespace vardoutil {
namespace {

util::Error lastError(const char* operation, const std::filesystem::path& path) {
  return PathError(operation, path, LastError());
}

// A file that another program holds open cannot be replaced, and the system calls that access denied, as
// it does for a target that may not be replaced at all; a target that cannot be opened for ourselves alone
// is one that someone else holds.
unsigned long renameError(const std::wstring& to) {
  const unsigned long error = LastFileError();
  if (error != ERROR_ACCESS_DENIED) return error;
  const HANDLE probe = CreateFileW(to.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    const unsigned long probed = LastFileError();
    return IsSharingFailure(probed) ? probed : error;
  }
  CloseHandle(probe);
  return error;
}

unsigned long move(const std::filesystem::path& from, const std::filesystem::path& to, DWORD flags) {
  const std::wstring source = LongPath(from);
  const std::wstring target = LongPath(to);
  return RetryWhileShared([&] {
    return MoveFileExW(source.c_str(), target.c_str(), flags) ? ERROR_SUCCESS : renameError(target);
  });
}

}  // namespace

util::Result<> SyncFile(const std::filesystem::path& path) {
  const std::wstring native = LongPath(path);
  HANDLE handle = INVALID_HANDLE_VALUE;
  const unsigned long error = RetryWhileShared([&] {
    handle = CreateFileW(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? LastFileError() : ERROR_SUCCESS;
  });
  if (handle == INVALID_HANDLE_VALUE) return util::Fail(PathError("open", path, SystemError(error)));
  if (!FlushFileBuffers(handle)) {
    util::Error failure = lastError("fsync", path);
    CloseHandle(handle);
    return std::unexpected(std::move(failure));
  }
  CloseHandle(handle);
  return {};
}

// A directory's entries are written with the rename itself (MOVEFILE_WRITE_THROUGH).
util::Result<> SyncDirectory(const std::filesystem::path&) { return {}; }

util::Result<> RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  TRY(RefuseIfInterrupted("rename", from));
  const unsigned long error = move(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (error == ERROR_SUCCESS) return {};
  return util::Fail(PathError("rename", from, to, SystemError(error)));
}

std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (util::Interrupted()) return std::make_error_code(std::errc::operation_canceled);
  // Looked at first so that the reason reads as on other hosts; the move itself never replaces either.
  const auto there = EntryTypeOf(to, FollowLinks::kNo);
  // What cannot be looked at is not moved onto either.
  if (!there || *there != EntryType::kMissing) return std::make_error_code(std::errc::file_exists);
  const unsigned long error = move(from, to, 0);
  if (error == ERROR_SUCCESS) return {};
  return SystemError(error);
}

}  // namespace vardoutil
