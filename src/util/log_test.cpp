/*
 * Checks the log line from its parts up to the whole record: timestamp, value quoting, level
 * filter, override and zone offset. Most tests build a Logger with a sink that appends to a local
 * string and a clock that returns a fixed time, so whole lines can be compared exactly. Only the
 * last test reads the real clock, and it checks just the shape of the result.
 */
#include "util/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "util/local_time.h"

namespace util {
namespace {

TEST(Log, FormatRfc3339) {
  struct Case {
    const char* name;
    LocalTime time;
    std::string want;
  };
  // The fields follow LocalTime's order, ending with the offset in seconds. The western case has
  // its hours and minutes negated together, as -12600.
  const Case cases[] = {
      {"UTC gets Z", {2024, 3, 9, 7, 5, 1, 0}, "2024-03-09T07:05:01Z"},
      {"east of UTC", {2024, 12, 31, 23, 59, 59, 3600}, "2024-12-31T23:59:59+01:00"},
      {"west with minutes", {1999, 1, 1, 0, 0, 0, -(3 * 3600 + 30 * 60)}, "1999-01-01T00:00:00-03:30"},
      {"far east", {2030, 6, 15, 12, 0, 0, 14 * 3600}, "2030-06-15T12:00:00+14:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatRfc3339(c.time), c.want);
  }
}

TEST(Log, ValueQuoting) {
  struct Case {
    const char* name;
    std::string value;
    std::string want;
  };
  // The colon case matters for every record, because it is what puts the timestamp in quotes.
  const Case cases[] = {
      {"bare characters", "a-Z.0/9@x^y_z+w", "a-Z.0/9@x^y_z+w"},
      {"empty stays bare", "", ""},
      {"space", "parse manifest", R"("parse manifest")"},
      {"colon", "a:b", R"("a:b")"},
      {"equals", "k=v", R"("k=v")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"line break", "a\nb", R"("a\nb")"},
      {"non-ASCII letter is quoted", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"invalid byte", "a\xff", R"("a\xff")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LogValue(c.value), c.want);
  }
}

TEST(Log, LineHasTimeLevelAndMessage) {
  // Declared before the logger, whose sink keeps a reference to it.
  std::string lines;
  const Logger logger([&](std::string_view line) { lines += line; },
                      [] { return LocalTime{2024, 3, 9, 7, 5, 1, 7200}; });
  logger.Error("parse manifest file /p/manifest error : empty section name");
  logger.Error("bare");
  EXPECT_EQ(lines,
            "time=\"2024-03-09T07:05:01+02:00\" level=error "
            "msg=\"parse manifest file /p/manifest error : empty section name\"\n"
            "time=\"2024-03-09T07:05:01+02:00\" level=error msg=bare\n");
}

TEST(Log, RecordsBelowTheLevelAreDropped) {
  std::string lines;
  // The level is raised to warning, so the info record falls below it while the warning, equal to
  // it, passes.
  const Logger logger([&](std::string_view line) { lines += line; }, [] { return LocalTime{2024, 1, 1}; },
                      LogLevel::kWarning);
  logger.Log(LogLevel::kInfo, "quiet");
  logger.Log(LogLevel::kWarning, "loud");
  EXPECT_EQ(lines, "time=\"2024-01-01T00:00:00Z\" level=warning msg=loud\n");
}

TEST(Log, OverrideReplacesTheStandardLoggerForItsScope) {
  std::string lines;
  {
    // The inner block ends the override before the checks, so the standard logger is back by then.
    const ScopedLoggerOverride capture(
        Logger([&](std::string_view line) { lines += line; }, [] { return LocalTime{2024, 1, 1}; }));
    StandardLogger().Error("captured");
  }
  EXPECT_EQ(lines, "time=\"2024-01-01T00:00:00Z\" level=error msg=captured\n");
  EXPECT_NE(&StandardLogger(), nullptr);
}

TEST(Log, OffsetIsTheDifferenceOfTheTwoBreakdowns) {
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024.
  local.tm_year = 124, local.tm_mon = 0, local.tm_mday = 1, local.tm_hour = 1;  // 2024-01-01 01:00
  std::tm utc{};
  utc.tm_year = 123, utc.tm_mon = 11, utc.tm_mday = 31, utc.tm_hour = 20, utc.tm_min = 30;  // 2023-12-31 20:30
  const LocalTime got = LocalTimeFromParts(local, utc);
  // The breakdowns lie on either side of New Year. From 20:30 to 01:00 is 16200 seconds, hence
  // +04:30.
  EXPECT_EQ(FormatRfc3339(got), "2024-01-01T01:00:00+04:30");
}

TEST(Log, LocalNowIsAPlausibleInstant) {
  const std::string text = FormatRfc3339(LocalNow());
  // Requiring a year that starts with 20 also rejects the 1970 date LocalNow returns when a
  // conversion fails.
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(20\d\d-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))"))) << text;
}

}  // namespace
}  // namespace util
