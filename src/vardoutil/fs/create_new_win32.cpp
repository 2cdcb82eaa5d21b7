// Creating new files and directories on Windows, where permission bits reduce to a read-only flag.
#include <windows.h>

#include "vardoutil/fs/create_new.h"
#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/share_retry_win32.h"

namespace vardoutil {
namespace {

util::Error lastError(const char* operation, const std::filesystem::path& path) {
  return PathError(operation, path, LastError());
}

}  // namespace

util::Result<bool> CreatePrivateDir(const std::filesystem::path& path) {
  TRY(RefuseIfInterrupted("mkdir", path));
  if (CreateDirectoryW(LongPath(path).c_str(), nullptr)) return true;
  if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
  return std::unexpected(lastError("mkdir", path));
}

// A name whose file is still being deleted, held open by another program, comes free when it lets go.
util::Result<bool> CreateNewFile(const std::filesystem::path& path) {
  TRY(RefuseIfInterrupted("open", path));
  const std::wstring native = LongPath(path);
  const DWORD error = RetryWhileShared([&] {
    const HANDLE handle =
        CreateFileW(native.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastFileError();
    CloseHandle(handle);
    return static_cast<unsigned long>(ERROR_SUCCESS);
  });
  if (error == ERROR_SUCCESS) return true;
  if (error == ERROR_FILE_EXISTS) return false;
  return util::Fail(PathError("open", path, SystemError(error)));
}

}  // namespace vardoutil
