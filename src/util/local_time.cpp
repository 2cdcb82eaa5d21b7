// The zone offset from two broken-down times of one instant.
#include "util/local_time.h"

#include <cstdint>

namespace util {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Counts years from March, which puts the leap day last, so January and February belong to the
  // year before.
  year -= month <= 2 ? 1 : 0;
  // Subtracting 399 makes the truncating division round down for negative years.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  // Days since 1 March: that day gives 0 and 1 January gives (153 * 10 + 2) / 5 = 306.
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

std::int64_t secondsOf(const std::tm& t) {
  const std::int64_t days = daysFromCivil(std::int64_t{t.tm_year} + 1900, static_cast<unsigned>(t.tm_mon + 1),
                                          static_cast<unsigned>(t.tm_mday));
  return days * 86400 + t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

}  // namespace

LocalTime LocalTimeFromParts(const std::tm& local, const std::tm& utc) {
  LocalTime out;
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  out.second = local.tm_sec;
  // Whole dates are compared, so the offset stays right when the two breakdowns fall on different
  // days or years.
  out.utcOffsetSeconds = static_cast<int>(secondsOf(local) - secondsOf(utc));
  return out;
}

}  // namespace util
