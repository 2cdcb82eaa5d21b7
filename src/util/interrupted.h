// Whether an interrupt is ending the run, for a host where the interrupt cannot stop the other threads
// where they stand (Windows): the run winds down by itself meanwhile and must do so quietly.
#pragma once

namespace util {

// Once set, the output writers print nothing more and the file-system layer takes on no new work, so
// that the run unwinds (its owners removing what it made) without reporting the failures that the
// interrupt's cleanup causes. Never cleared.
void MarkInterrupted() noexcept;
bool Interrupted() noexcept;

}  // namespace util
