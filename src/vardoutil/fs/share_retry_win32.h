// Another program holding a file on Windows: what the file-system layer waits out, and how it words it
// once the wait is over. Scanners, indexers and backup tools open new files for a moment, often without
// sharing them; until they close them, opening, renaming or removing such a file fails.
#pragma once

#include <cstdint>
#include <functional>
#include <system_error>

namespace vardoutil {

// Whether a system error code says that another program holds the file: a sharing or lock violation.
bool IsSharingFailure(unsigned long error);

// The calling thread's last system error, read right after the call that failed; an access denied that the
// system gives for a file being deleted while another program still holds it open reads as the sharing
// violation it is.
unsigned long LastFileError();

// The reason given when another program held the file for longer than the wait: "used by another process".
std::error_code SharingError();

// The clock and the pause that RetryWhileShared waits by; its tests give their own.
struct RetryClock {
  std::function<std::uint64_t()> now;        // milliseconds, never going back
  std::function<void(std::uint32_t)> sleep;  // milliseconds
};

// Runs attempt, which makes one call and returns its system error code (0, ERROR_SUCCESS, once it
// succeeded), and runs it again while that code is a sharing failure: after a pause of 10 ms, each pause
// twice the one before up to half a second, until 5 s have passed since the first failure, when one last
// attempt is made. Returns the last attempt's code. The system's clock and Sleep unless a clock is given.
unsigned long RetryWhileShared(const std::function<unsigned long()>& attempt);
unsigned long RetryWhileShared(const std::function<unsigned long()>& attempt, const RetryClock& clock);

}  // namespace vardoutil
