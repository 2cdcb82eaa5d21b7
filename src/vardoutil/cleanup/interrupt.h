// Ending a run on an interrupt without leaving anything half-made behind: the interrupt removes whatever a
// RemoveOnExit still owns before the process ends.
#pragma once

#include <string_view>

namespace vardoutil {

// Takes over SIGINT, SIGTERM, SIGHUP and SIGQUIT on POSIX hosts, and Ctrl-C, Ctrl-Break, closing the
// console, logging off and shutting down on Windows: everything owned by a RemoveOnExit is removed, then
// the process ends as the signal would have ended it (POSIX: the signal is raised again with its default
// action, so the status is 128 + its number, and SIGQUIT dumps core where the limits allow; Windows:
// STATUS_CONTROL_C_EXIT). A signal that the parent set to be ignored (nohup, a background job) stays
// ignored. SIGXFSZ is ignored, so that exceeding the file-size limit is a failed write like any other. On
// Windows the run is first given a few seconds to unwind by itself, printing nothing (see
// util/interrupted.h), and ends at AwaitArrivedInterrupt.
// Call once, before any other thread starts: threads inherit the signal mask that leaves the signals to the
// one thread waiting for them.
void InstallInterruptHandlers();

// Whether an interrupt has arrived, taken already or still on its way to the thread that takes it.
bool InterruptArrived();

// For the end of a run, just before the process exits: when an interrupt has already arrived, waits for
// it to end the process, so that the exit status tells of it even if the work got done meanwhile.
void AwaitArrivedInterrupt();

// The bytes that erase what the run keeps redrawn on standard error (a progress line), written as they
// are when an interrupt ends the run; empty when nothing needs erasing. Set under the lock that the
// interrupt takes, so that it never finds them half set; without memory for them, nothing is erased.
void SetInterruptErasure(std::string_view bytes) noexcept;

}  // namespace vardoutil
