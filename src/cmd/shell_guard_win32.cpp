// Windows: the parent's name from a snapshot of the process list.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include "cmd/shell_guard.h"
#include "util/utf16.h"

namespace cmd {
namespace {

// Walks the snapshot once for our own entry (to learn the parent's id) and once for the parent's.
std::optional<std::string> findParent(HANDLE snapshot) {
  const DWORD self = GetCurrentProcessId();
  std::optional<DWORD> parent;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  }
  if (!parent) return std::nullopt;
  entry.dwSize = sizeof(entry);
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == *parent) return util::Utf16ToUtf8(std::wstring_view(entry.szExeFile));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ParentProcessName() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> name = findParent(snapshot);
  CloseHandle(snapshot);
  return name;
}

}  // namespace cmd
