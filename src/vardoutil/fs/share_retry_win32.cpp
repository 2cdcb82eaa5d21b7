// Waiting out another program's hold on a file, on Windows.
#include "vardoutil/fs/share_retry_win32.h"

#include <windows.h>

#include <algorithm>
#include <string>

// The status behind the thread's last error, which ntdll exports and mingw's headers do not declare.
extern "C" __declspec(dllimport) LONG NTAPI RtlGetLastNtStatus();

namespace vardoutil {
namespace {

// A hold of a few seconds is waited out; one much longer is a program that keeps the file, and the user
// hears of it.
constexpr std::uint32_t kFirstPauseMilliseconds = 10;
constexpr std::uint32_t kLongestPauseMilliseconds = 500;
constexpr std::uint64_t kPatienceMilliseconds = 5000;

constexpr LONG kStatusDeletePending = static_cast<LONG>(0xC0000056);

class SharingCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "sharing"; }
  std::string message(int) const override { return "used by another process"; }
};

const RetryClock& systemClock() {
  static const RetryClock clock{[] { return static_cast<std::uint64_t>(::GetTickCount64()); },
                                [](std::uint32_t milliseconds) { ::Sleep(milliseconds); }};
  return clock;
}

}  // namespace

bool IsSharingFailure(unsigned long error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

unsigned long LastFileError() {
  const DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED && RtlGetLastNtStatus() == kStatusDeletePending) return ERROR_SHARING_VIOLATION;
  return error;
}

std::error_code SharingError() {
  static const SharingCategory category;
  return {ERROR_SHARING_VIOLATION, category};
}

unsigned long RetryWhileShared(const std::function<unsigned long()>& attempt) {
  return RetryWhileShared(attempt, systemClock());
}

unsigned long RetryWhileShared(const std::function<unsigned long()>& attempt, const RetryClock& clock) {
  unsigned long error = attempt();
  if (!IsSharingFailure(error)) return error;
  std::uint64_t now = clock.now();
  const std::uint64_t deadline = now + kPatienceMilliseconds;
  for (std::uint32_t pause = kFirstPauseMilliseconds; IsSharingFailure(error) && now < deadline;
       pause = std::min(pause * 2, kLongestPauseMilliseconds)) {
    clock.sleep(static_cast<std::uint32_t>(std::min<std::uint64_t>(pause, deadline - now)));
    error = attempt();
    now = clock.now();
  }
  return error;
}

}  // namespace vardoutil
