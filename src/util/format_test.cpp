/*
 * Pins down the quoting rules, the verb substitution and the context prefix of Error. The quoting
 * table gives raw bytes to Quote and states the result mostly as raw string literals, so a wanted
 * \x1b there is four characters of text and not one control byte. The later tests go through
 * QuoteRune and Format, where the type of the argument selects the kind of quotes.
 */
#include "util/format.h"

#include <gtest/gtest.h>

namespace util {
namespace {

struct QuoteCase {
  const char* name;
  std::string input;
  std::string want;
};

TEST(Quote, EscapesWhatIsNotPrintable) {
  // The control characters are passed with an explicit length of 3, since their leading NUL would
  // otherwise end the literal and leave an empty input.
  const QuoteCase cases[] = {
      {"plain", "hello", R"("hello")"},
      {"empty", "", R"("")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"single quote stays", "it's", R"("it's")"},
      {"short escapes", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"other controls", std::string("\x00\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      {"invalid byte", "a\xff", R"("a\xff")"},
      {"truncated sequence", "\xe2\x82", R"("\xe2\x82")"},
      {"encoded surrogate", "\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"overlong slash", "\xc0\xaf", R"("\xc0\xaf")"},
      {"letters and marks stay", "caf\xc3\xa9 e\xcc\x81", "\"caf\xc3\xa9 e\xcc\x81\""},
      {"symbols stay", "\xf0\x9f\x98\x80 \xe2\x82\xac", "\"\xf0\x9f\x98\x80 \xe2\x82\xac\""},
      {"replacement character itself stays", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      {"no-break space", "\xc2\xa0", R"("\u00a0")"},
      {"C1 control", "\xc2\x85", R"("\u0085")"},
      {"zero width space", "\xe2\x80\x8b", R"("\u200b")"},
      {"private use", "\xee\x80\x80", R"("\ue000")"},
      {"astral format character", "\xf3\xa0\x80\x81", R"("\U000e0001")"},
      {"unassigned", "\xf0\x9f\xbf\xbf", R"("\U0001ffff")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Quote(c.input), c.want);
  }
}

TEST(QuoteRune, UsesSingleQuotes) {
  EXPECT_EQ(QuoteRune(U'd'), "'d'");
  EXPECT_EQ(QuoteRune(U'\''), R"('\'')");
  // Only the delimiter in use is escaped, so the double quote stays bare here although Quote
  // escapes it.
  EXPECT_EQ(QuoteRune(U'"'), R"('"')");
  EXPECT_EQ(QuoteRune(U'\n'), R"('\n')");
  EXPECT_EQ(QuoteRune(U'\u00e9'), "'\xc3\xa9'");
  EXPECT_EQ(QuoteRune(U'\u200b'), R"('\u200b')");
}

TEST(Format, Verbs) {
  // The empty last argument still uses up its %s and leaves no trace in the result.
  EXPECT_EQ(Format("unknown command %q for %q%s", "foo", std::string("ostrel"), ""),
            R"(unknown command "foo" for "ostrel")");
  EXPECT_EQ(Format("unknown shorthand flag: %q in -%s", 'x', "xyz"), "unknown shorthand flag: 'x' in -xyz");
  EXPECT_EQ(Format("%d of %v, 100%%", 3, 7), "3 of 7, 100%");
  EXPECT_EQ(Format("gzip failed: %w", Error("bad header")), "gzip failed: bad header");
  EXPECT_EQ(Format("%v", true), "true");
  // Written as a subtraction because 9223372036854775808 does not fit a long long literal.
  EXPECT_EQ(Format("%d", -9223372036854775807LL - 1), "-9223372036854775808");
  EXPECT_EQ(Format("left %s"), "left %!s(MISSING)");
  EXPECT_EQ(Format("trailing %"), "trailing %");
}

TEST(Error, WrappedPutsContextFirst) {
  // Wrapped adds no separator of its own; the colon and space come from the caller's context.
  EXPECT_EQ(Error("no such file").Wrapped("open manifest: ").Message(), "open manifest: no such file");
}

}  // namespace
}  // namespace util
