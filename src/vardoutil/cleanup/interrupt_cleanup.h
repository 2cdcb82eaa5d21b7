// The interrupt's side of RemoveOnExit, for the platform's signal or console handler.
#pragma once

#include <string_view>

namespace vardoutil {

// Takes the lock that making, removing and keeping entries share and never gives it back, has
// stopOtherThreads stop every other thread where it stands (unless null), writes what SetInterruptErasure
// was given, then removes every entry still owned, newest first. The process must end right after: any
// owner that reaches for an entry from now on waits for good. Runs on an ordinary thread, never inside a
// signal handler.
void RemoveUnfinishedForInterrupt(void (*stopOtherThreads)());

// Writes the bytes to standard error as they are, failures ignored; allocates no memory on POSIX hosts.
void WriteStderrForInterrupt(std::string_view bytes) noexcept;

}  // namespace vardoutil
