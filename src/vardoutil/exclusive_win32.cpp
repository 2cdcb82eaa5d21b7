// Exclusive creation and creation with a mode on Windows, where permission bits reduce to a read-only flag.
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

}  // namespace vardoutil
