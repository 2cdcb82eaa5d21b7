// Interrupts on Windows: the console calls the handler on a thread of its own, where the cleanup runs as
// ordinary code. Windows has no safe way to stop the other threads where they stand, and a file that a
// thread holds open cannot be removed; so the run is told to wind down instead and given the time to: the
// output falls silent, the file-system layer refuses new work, and the main thread unwinds, its owners
// closing files, stopping the compression workers and removing what the run made, until it reaches the
// end of the run and waits there. The handler then removes whatever is left and ends the process.
#include <windows.h>

#include "util/interrupted.h"
#include "vardoutil/cleanup/interrupt.h"
#include "vardoutil/cleanup/interrupt_cleanup.h"

namespace vardoutil {
namespace {

// How long the run gets to unwind. The console ends a process whose handler has not returned about five
// seconds after the console is closed; what is left after this wait is removed in the time that remains.
constexpr DWORD kUnwindMilliseconds = 3000;

// Set when the main thread has reached the end of the run after an interrupt.
HANDLE gRunEnded = nullptr;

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
  util::MarkInterrupted();
  if (gRunEnded != nullptr) WaitForSingleObject(gRunEnded, kUnwindMilliseconds);
  // Past the wait, a thread may still be at work in what is removed here (a read that does not return);
  // the removal goes on past what it holds open, and what it holds goes with the process.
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

void InstallInterruptHandlers() {
  gRunEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool InterruptArrived() { return util::Interrupted(); }

void AwaitArrivedInterrupt() {
  if (!InterruptArrived()) return;
  if (gRunEnded != nullptr) SetEvent(gRunEnded);
  Sleep(INFINITE);
}

}  // namespace vardoutil
