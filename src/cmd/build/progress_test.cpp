// The progress line's text: the phase, then both amounts in the unit that suits the total; and how it
// replaces the one drawn before.
#include "cmd/build/progress.h"

#include <gtest/gtest.h>

#include "cmd/build/terminal.h"

namespace cmd::build {
namespace {

TEST(FormatProgressTest, ShowsBothAmountsInTheTotalsUnit) {
  struct Case {
    Phase phase;
    std::uint64_t done, total;
    const char* want;
  } const cases[] = {
      {Phase::kCopy, 0, 0, "copy"},
      {Phase::kAppTgz, 12, 0, "app.tgz"},
      {Phase::kPackage, 0, 1, "package 0 B / 1 B"},
      {Phase::kCopy, 1000, 1023, "copy 1000 B / 1023 B"},
      {Phase::kCopy, 512, 1024, "copy 0.5 KiB / 1.0 KiB"},
      {Phase::kAppTgz, 1536, 3u << 20, "app.tgz 0.0 MiB / 3.0 MiB"},
      {Phase::kAppTgz, 3u << 19, 3u << 20, "app.tgz 1.5 MiB / 3.0 MiB"},
      {Phase::kPackage, 5ull << 30, 10ull << 30, "package 5.0 GiB / 10.0 GiB"},
      {Phase::kPackage, 1ull << 40, 3ull << 40, "package 1.0 TiB / 3.0 TiB"},
      {Phase::kPackage, 1ull << 50, 1ull << 50, "package 1024.0 TiB / 1024.0 TiB"},
      // A file that grew during the build: more done than the total, as it happened.
      {Phase::kCopy, 2048, 1024, "copy 2.0 KiB / 1.0 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatProgress(c.phase, c.done, c.total), c.want);
  }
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
