// LocalNow on Windows, where the C runtime's conversions take their output first.
#include <ctime>

#include "util/local_time.h"

namespace util {

LocalTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  std::tm utc{};
  if (localtime_s(&local, &now) != 0 || gmtime_s(&utc, &now) != 0) return LocalTime{1970, 1, 1};
  return LocalTimeFromParts(local, utc);
}

}  // namespace util
