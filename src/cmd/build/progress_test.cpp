// The progress line's frames: the phase, the percentage, both amounts in the unit that suits the total
// and the rate, cut to the terminal's width; the rate over the last second; how a frame replaces the one
// drawn before.
#include "cmd/build/progress.h"

#include <gtest/gtest.h>

#include "cmd/build/terminal.h"

namespace cmd::build {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;

TEST(FormatProgressTest, ShowsThePercentageTheAmountsAndTheRate) {
  struct Case {
    Phase phase;
    ProgressFigures figures;
    const char* want;
  } const cases[] = {
      {Phase::kPackage, {0, 1, 0}, "package 0% 0 B / 1 B 0 B/s"},
      {Phase::kRead, {1000, 1023, 999}, "read 97% 1000 B / 1023 B 999 B/s"},
      {Phase::kRead, {512, 1024, 1000}, "read 50% 0.5 KiB / 1.0 KiB 1.0 KiB/s"},
      {Phase::kPackage, {1536, 3 * kMiB, 99.9 * 1024}, "package 0% 0.0 MiB / 3.0 MiB 99.9 KiB/s"},
      {Phase::kPackage, {3 * kMiB / 2, 3 * kMiB, 100 * 1024}, "package 50% 1.5 MiB / 3.0 MiB 100 KiB/s"},
      {Phase::kPackage, {3 * kMiB - 1, 3 * kMiB, 999.4 * kMiB}, "package 99% 3.0 MiB / 3.0 MiB 999 MiB/s"},
      {Phase::kPackage, {5ull << 30, 10ull << 30, 999.5 * kMiB}, "package 50% 5.0 GiB / 10.0 GiB 1.0 GiB/s"},
      {Phase::kPackage, {1ull << 40, 3ull << 40, 2e15}, "package 33% 1.0 TiB / 3.0 TiB 1819 TiB/s"},
      {Phase::kPackage, {1ull << 50, 1ull << 50, 0}, "package 100% 1024.0 TiB / 1024.0 TiB 0 B/s"},
      // A file that grew during the build: more done than the total, as it happened, and no more than 100%.
      {Phase::kRead, {2048, 1024, 0}, "read 100% 2.0 KiB / 1.0 KiB 0 B/s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatProgress(c.phase, c.figures, 200), c.want);
  }
}

TEST(FormatProgressTest, StaysShortOfTheTerminalsLastColumn) {
  const ProgressFigures figures{3 * kMiB / 2, 3 * kMiB, 12.3 * kMiB};
  struct Case {
    std::size_t columns;
    const char* want;
  } const cases[] = {
      {0, "package 50% 1.5 MiB / 3.0 MiB 12.3 MiB/s"},  // the width unknown: 80 columns
      {41, "package 50% 1.5 MiB / 3.0 MiB 12.3 MiB/s"},
      {40, "package 50% 12.3 MiB/s"},
      {23, "package 50% 12.3 MiB/s"},
      {22, "50% 12.3 MiB/s"},
      {15, "50% 12.3 MiB/s"},
      {14, "package 50%"},
      {12, "package 50%"},
      {11, "50%"},
      {4, "50%"},
      {3, ""},
      {1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    EXPECT_EQ(FormatProgress(Phase::kPackage, figures, c.columns), c.want);
  }
}

TEST(FormatProgressTest, ShowsNothingUntilTheTotalIsKnown) {
  EXPECT_EQ(FormatProgress(Phase::kPackage, {0, 0, 0}, 80), "");
  EXPECT_EQ(FormatProgress(Phase::kRead, {4096, 0, 1000}, 80), "");
}

TEST(RateMeterTest, CountsTheBytesOfAboutTheLastSecond) {
  using std::chrono::milliseconds;
  const RateMeter::Clock::time_point start{};
  RateMeter meter;
  meter.Restart(start, 0);
  EXPECT_EQ(meter.BytesPerSecond(), 0);  // one sample: nothing to measure yet
  meter.Add(start + milliseconds(50), 1000);
  EXPECT_DOUBLE_EQ(meter.BytesPerSecond(), 20000);
  // Ten frames a second for two seconds: 1000 bytes each in the first, 3000 in the second.
  std::uint64_t done = 1000;
  for (int frame = 1; frame <= 20; ++frame) {
    done += frame <= 10 ? 1000 : 3000;
    meter.Add(start + milliseconds(50 + 100 * frame), done);
  }
  EXPECT_DOUBLE_EQ(meter.BytesPerSecond(), 30000);
  // A new phase forgets the old one's pace.
  meter.Restart(start + milliseconds(3000), 0);
  meter.Add(start + milliseconds(3500), 500);
  EXPECT_DOUBLE_EQ(meter.BytesPerSecond(), 1000);
}

TEST(RedrawLineTest, LeavesNothingOfTheLineBefore) {
  struct Case {
    std::string_view text;
    std::size_t previousWidth;
    const char* posix;    // erase to the end of the line
    const char* windows;  // blank what the old line had beyond the new; erasing returns to the start
  } const cases[] = {
      {"copy 1 B / 2 B", 0, "\rcopy 1 B / 2 B\033[K", "\rcopy 1 B / 2 B"},
      {"package", 14, "\rpackage\033[K", "\rpackage       "},
      {"app.tgz 10 B / 20 B", 7, "\rapp.tgz 10 B / 20 B\033[K", "\rapp.tgz 10 B / 20 B"},
      {"", 4, "\r\033[K", "\r    \r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
#ifdef _WIN32
    EXPECT_EQ(RedrawLine(c.text, c.previousWidth), c.windows);
#else
    EXPECT_EQ(RedrawLine(c.text, c.previousWidth), c.posix);
#endif
  }
}

}  // namespace
}  // namespace cmd::build
