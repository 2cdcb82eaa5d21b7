// Exclusive creation, creation with a mode and putting files in place on Windows, where permission bits
// reduce to a read-only flag.
#include <windows.h>

#include "util/format.h"
#include "util/text.h"
#include "vardoutil/exclusive.h"

namespace vardoutil {
namespace {

util::Error lastError(const char* operation, const std::filesystem::path& path) {
  const std::error_code code(static_cast<int>(GetLastError()), std::system_category());
  return util::Error(util::Format("%s %s: %s", operation, path.string(), util::ReasonText(code.message())));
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

util::Result<> MakeDir(const std::filesystem::path& path, std::filesystem::perms) {
  std::error_code error;
  std::filesystem::create_directory(path, error);
  if (error) {
    return util::Fail(util::Format("mkdir %s: %s", path.string(), util::ReasonText(error.message())));
  }
  return {};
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
  const std::error_code code(static_cast<int>(GetLastError()), std::system_category());
  return util::Fail(
      util::Format("rename %s %s: %s", from.string(), to.string(), util::ReasonText(code.message())));
}

std::error_code RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Looked at first so that the reason reads as on other hosts; the move itself never replaces either.
  std::error_code error;
  if (std::filesystem::symlink_status(to, error).type() != std::filesystem::file_type::not_found) {
    return error ? error : std::make_error_code(std::errc::file_exists);
  }
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return {};
  return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace vardoutil
