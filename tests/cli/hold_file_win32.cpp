// Test helper that plays a scanner opening a build's new files: it waits for a build's staging directory
// (ostrel.<n>) to appear in the directory named by its first argument, then for the file named by its
// second argument to appear in it, opens that file without sharing it, holds it for the milliseconds its
// third argument gives and exits. Exit status 0 once it held the file that long, 1 when no such file came
// within a minute, 2 for wrong arguments.
#include <windows.h>
// After windows.h, whose types it takes.
#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

constexpr ULONGLONG kGiveUpMilliseconds = 60000;

// The first staging directory in watched, or "" while there is none.
std::wstring stagingIn(const std::wstring& watched) {
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW((watched + L"\\ostrel.*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return {};
  FindClose(find);
  return watched + L"\\" + found.cFileName;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 4) return 2;
  const std::wstring watched = argv[1];
  const std::wstring name = argv[2];
  const DWORD holdMilliseconds = std::wcstoul(argv[3], nullptr, 10);
  const ULONGLONG giveUp = GetTickCount64() + kGiveUpMilliseconds;
  std::wstring staging;
  while (GetTickCount64() < giveUp) {
    if (staging.empty()) staging = stagingIn(watched);
    // The build writes the file without sharing it: it is ours once the build has closed it.
    const HANDLE held = staging.empty() ? INVALID_HANDLE_VALUE
                                        : CreateFileW((staging + L"\\" + name).c_str(), GENERIC_READ, 0, nullptr,
                                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held != INVALID_HANDLE_VALUE) {
      Sleep(holdMilliseconds);
      CloseHandle(held);
      return 0;
    }
    Sleep(1);
  }
  return 1;
}
