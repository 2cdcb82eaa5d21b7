// Exclusive creation, creation with a mode and putting files in place on Windows, where permission bits
// reduce to a read-only flag.
#include <windows.h>

#include "vardoutil/exclusive.h"
#include "vardoutil/path_error.h"

namespace vardoutil {
namespace {

std::error_code lastErrorCode() { return {static_cast<int>(GetLastError()), std::system_category()}; }

util::Error lastError(const char* operation, const std::filesystem::path& path) {
  return PathError(operation, path, lastErrorCode());
}

}  // namespace

util::Result<bool> CreatePrivateDir(const std::filesystem::path& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
  return std::unexpected(lastError("mkdir", path));
}

util::Result<bool> CreateNewFile(const std::filesystem::path& path) {
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return true;
  }
  if (GetLastError() == ERROR_FILE_EXISTS) return false;
  return std::unexpected(lastError("open", path));
}

util::Result<> SyncFile(const std::filesystem::path& path) {
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  return util::Fail(PathError("rename", from, to, lastErrorCode()));
}

std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Looked at first so that the reason reads as on other hosts; the move itself never replaces either.
  std::error_code error;
  if (std::filesystem::symlink_status(to, error).type() != std::filesystem::file_type::not_found) {
    return error ? error : std::make_error_code(std::errc::file_exists);
  }
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return {};
  return lastErrorCode();
}

}  // namespace vardoutil
