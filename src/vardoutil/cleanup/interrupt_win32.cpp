// Interrupts on Windows: the console calls the handler on a thread of its own, where the cleanup runs as
// ordinary code.
#include <windows.h>

#include <atomic>

#include "vardoutil/cleanup/interrupt.h"
#include "vardoutil/cleanup/interrupt_cleanup.h"

namespace vardoutil {
namespace {

std::atomic<bool> gInterrupted{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  gInterrupted = true;
  // The other threads go on meanwhile: Windows has no safe way to stop them where they stand.
  RemoveUnfinishedForInterrupt(nullptr);
  // The status the console's own handler gives a program it ends; TerminateProcess, not ExitProcess, as
  // the other threads may hold the runtime's locks that the exit handlers would wait for.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

// WriteFile takes the bytes unconverted on a console too: the erasure is plain ASCII.
void WriteStderrForInterrupt(std::string_view bytes) noexcept {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

void InstallInterruptHandlers() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

void AwaitArrivedInterrupt() {
  if (gInterrupted) Sleep(INFINITE);
}

}  // namespace vardoutil
