// LocalNow on POSIX hosts, with the reentrant conversions.
#include <ctime>

#include "util/local_time.h"

namespace util {

LocalTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  std::tm utc{};
  if (localtime_r(&now, &local) == nullptr || gmtime_r(&now, &utc) == nullptr) return LocalTime{1970, 1, 1};
  return LocalTimeFromParts(local, utc);
}

}  // namespace util
