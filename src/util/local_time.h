// Calendar arithmetic shared by the per-platform LocalNow implementations.
#pragma once

#include <ctime>

#include "util/log.h"

namespace util {

// Builds a LocalTime from the same instant broken down in the local zone and in UTC; the offset is their
// difference, which is all the C library offers portably.
LocalTime LocalTimeFromParts(const std::tm& local, const std::tm& utc);

}  // namespace util
