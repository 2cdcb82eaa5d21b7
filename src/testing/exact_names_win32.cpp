#include "testing/exact_names_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace test_support {

namespace fs = std::filesystem;

std::string UnixName(const fs::path& path) {
  using Converter = char*(CDECL*)(const wchar_t*);
  // Through a function pointer without a signature, which every function pointer converts from.
  const auto found =
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name"));
  if (!found) return {};
  char* name = reinterpret_cast<Converter>(found)(path.c_str());
  if (!name) return {};
  std::string text = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return text;
}

fs::path ExactlyNamed(const fs::path& directory) {
  std::string text = UnixName(directory);
  if (text.empty()) return {};
  std::replace(text.begin(), text.end(), '/', '\\');
  // A path made from UTF-8 text, so that a name beyond ASCII arrives as the same characters.
  return fs::path(L"\\\\?\\unix" + fs::path(std::u8string(text.begin(), text.end())).native());
}

void WriteExactly(const fs::path& path, std::string_view contents) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path.wstring() << ": error " << ::GetLastError();
  DWORD put = 0;
  EXPECT_TRUE(::WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &put, nullptr));
  EXPECT_EQ(put, contents.size());
  ::CloseHandle(file);
}

}  // namespace test_support
