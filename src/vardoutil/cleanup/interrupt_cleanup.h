// The interrupt's side of RemoveOnExit, for the platform's signal or console handler.
#pragma once

namespace vardoutil {

// Takes the lock that making, removing and keeping entries share and never gives it back, has
// stopOtherThreads stop every other thread where it stands (unless null), then removes every entry still
// owned, newest first. The process must end right after: any owner that reaches for an entry from now on
// waits for good. Runs on an ordinary thread, never inside a signal handler.
void RemoveUnfinishedForInterrupt(void (*stopOtherThreads)());

}  // namespace vardoutil
