/*
 * Recognizes reparse points and builds junctions by hand. MakeJunction creates an empty directory,
 * writes the mount-point data into it through a handle and confirms the result with IsLink; a
 * failure after the directory exists removes it again.
 */
#include "testing/links_win32.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

bool IsLink(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // The failure value has every bit set, so without the first test a missing path would pass for a
  // link.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool MakeJunction(const fs::path& link, const fs::path& target) {
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  // Backup semantics are required to open a directory at all; the other flag opens the reparse
  // point itself instead of following it.
  const HANDLE handle = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    ::RemoveDirectoryW(link.c_str());
    return false;
  }
  const std::wstring substitute = L"\\??\\" + target.native();
  const std::wstring shown = target.native();
  // The mount-point layout: tag, data length, reserved; four name offsets and lengths; both names.
  std::vector<WORD> names{0, static_cast<WORD>(substitute.size() * 2), static_cast<WORD>(substitute.size() * 2 + 2),
                          static_cast<WORD>(shown.size() * 2)};
  names.insert(names.end(), substitute.begin(), substitute.end());
  names.push_back(0);
  names.insert(names.end(), shown.begin(), shown.end());
  names.push_back(0);
  std::vector<char> buffer(8 + names.size() * 2);
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  // Counts only what follows the 8-byte header: 36 for C:\t, in a buffer of 44.
  const WORD length = static_cast<WORD>(names.size() * 2);
  std::memcpy(buffer.data(), &tag, 4);
  std::memcpy(buffer.data() + 4, &length, 2);
  std::memcpy(buffer.data() + 8, names.data(), names.size() * 2);
  DWORD returned = 0;
  const bool made = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  ::CloseHandle(handle);
  if (made && IsLink(link)) return true;
  // Gone again, so that the caller may make another kind of link there.
  ::RemoveDirectoryW(link.c_str());
  return false;
}

}  // namespace test_support
