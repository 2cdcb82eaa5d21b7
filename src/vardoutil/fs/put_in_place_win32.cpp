// Putting finished files in place on Windows.
#include <windows.h>

#include "util/interrupted.h"
#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/put_in_place.h"
#include "vardoutil/fs/status.h"

namespace vardoutil {
namespace {

util::Error lastError(const char* operation, const std::filesystem::path& path) {
  return PathError(operation, path, LastError());
}

}  // namespace

util::Result<> SyncFile(const std::filesystem::path& path) {
  const HANDLE handle = CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(lastError("open", path));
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
  if (MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  return util::Fail(PathError("rename", from, to, LastError()));
}

std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (util::Interrupted()) return std::make_error_code(std::errc::operation_canceled);
  // Looked at first so that the reason reads as on other hosts; the move itself never replaces either.
  const auto there = EntryTypeOf(to, FollowLinks::kNo);
  // What cannot be looked at is not moved onto either.
  if (!there || *there != EntryType::kMissing) return std::make_error_code(std::errc::file_exists);
  if (MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(), 0)) return {};
  return LastError();
}

}  // namespace vardoutil
