// SOURCE_DATE_EPOCH and the progress delay as the build reads them.
#include "cmd/build/environment.h"

#include <gtest/gtest.h>

namespace cmd::build {
namespace {

// The table pairs the largest signed 64-bit value with the one just above it, and shows that
// leading zeros do not matter. Signs, surrounding spaces, fractions and hexadecimal are refused,
// although some number parsers would take them.
TEST(SourceDateEpochTest, ReadsDecimalSecondsAndRefusesAnythingElse) {
  struct Case {
    const char* value;
    // Holds nothing both for an accepted unset or empty value and for a refused one; accepted
    // tells the two apart.
    std::optional<std::int64_t> want;  // when accepted
    bool accepted;
  } const cases[] = {
      {nullptr, std::nullopt, true},
      {"", std::nullopt, true},
      {"0", 0, true},
      {"1700000000", 1700000000, true},
      {"0001700000000", 1700000000, true},
      {"9223372036854775807", INT64_MAX, true},
      {"9223372036854775808", std::nullopt, false},
      {"-1", std::nullopt, false},
      {"+1", std::nullopt, false},
      {" 1", std::nullopt, false},
      {"1 ", std::nullopt, false},
      {"1.5", std::nullopt, false},
      {"0x10", std::nullopt, false},
      {"yesterday", std::nullopt, false},
  };
  for (const Case& c : cases) {
    // A null value cannot be streamed as text, so the trace names it in words.
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    const auto got = ParseSourceDateEpoch(c.value);
    // Stops the test on a mismatch, because reading *got below needs a result that holds a value.
    ASSERT_EQ(got.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(*got, c.want);
    }
  }
}

// A long negative number counts as malformed, not as out of range: the digits-only test meets its
// minus sign before any conversion measures its size.
TEST(SourceDateEpochTest, SaysWhetherAValueIsMalformedOrTooLarge) {
  struct Case {
    const char* value;
    const char* want;
  } const cases[] = {
      {"1e9", "SOURCE_DATE_EPOCH \"1e9\" is invalid, it must be a decimal number of seconds since 1970"},
      {"-99999999999999999999",
       "SOURCE_DATE_EPOCH \"-99999999999999999999\" is invalid, it must be a decimal number of seconds since 1970"},
      {"9223372036854775808",
       "SOURCE_DATE_EPOCH \"9223372036854775808\" is out of range, it must be at most 9223372036854775807 seconds "
       "since 1970"},
      {"99999999999999999999",
       "SOURCE_DATE_EPOCH \"99999999999999999999\" is out of range, it must be at most 9223372036854775807 "
       "seconds since 1970"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto got = ParseSourceDateEpoch(c.value);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), c.want);
  }
}

// Zero is kept as given, whereas words, negative numbers and numbers too large for 64 bits all
// yield the default second.
TEST(ProgressDelayTest, IsOneSecondUnlessGivenInMilliseconds) {
  using std::chrono::milliseconds;
  EXPECT_EQ(ProgressDelay(nullptr), milliseconds(1000));
  EXPECT_EQ(ProgressDelay("0"), milliseconds(0));
  EXPECT_EQ(ProgressDelay("250"), milliseconds(250));
  EXPECT_EQ(ProgressDelay("soon"), milliseconds(1000));
  EXPECT_EQ(ProgressDelay("-5"), milliseconds(1000));
  EXPECT_EQ(ProgressDelay("99999999999999999999"), milliseconds(1000));
}

}  // namespace
}  // namespace cmd::build
