/*
 * Checks decoding, encoding and the search for a cut-off end, mostly at the edges of what UTF-8
 * allows. Encoding is tested by decoding its result again, so that test leans on the decoder being
 * right.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(Utf8, DecodesValidAndReplacesInvalid) {
  struct Case {
    const char* name;
    std::string input;
    char32_t rune;
    std::size_t width;
  } const cases[] = {
      {"ascii", "A", U'A', 1},
      {"two bytes", "\xc3\xa9", U'\u00e9', 2},
      {"three bytes", "\xe2\x82\xac", U'\u20ac', 3},
      {"four bytes", "\xf0\x9f\x98\x80", U'\U0001F600', 4},
      {"highest", "\xf4\x8f\xbf\xbf", U'\U0010FFFF', 4},
      {"beyond highest", "\xf4\x90\x80\x80", kRuneError, 1},
      {"lone continuation", "\x80", kRuneError, 1},
      {"overlong two", "\xc1\xbf", kRuneError, 1},
      {"overlong three", "\xe0\x9f\xbf", kRuneError, 1},
      {"surrogate", "\xed\xb0\x80", kRuneError, 1},
      {"cut short", "\xe2\x82", kRuneError, 1},
      {"bad continuation", "\xe2\x28\xa1", kRuneError, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = DecodeRune(c.input);
    EXPECT_EQ(got.rune, c.rune);
    // The width matters as much as the rune: callers advance by it, and an invalid sequence must
    // cost one byte so that the next is looked at afresh.
    EXPECT_EQ(got.width, c.width);
  }
}

TEST(Utf8, EncodesRoundTrip) {
  // The values cover all four encoded lengths, with zero and the highest code point at the ends.
  for (char32_t rune : {U'\0', U'A', U'\u00e9', U'\u20ac', U'\uFFFD', U'\U0001F600', U'\U0010FFFF'}) {
    std::string text;
    AppendRune(text, rune);
    EXPECT_EQ(DecodeRune(text).rune, rune);
    // For U+FFFD the rune alone would prove nothing, as a failed decode returns it too; the width
    // of 3 shows that it was really encoded.
    EXPECT_EQ(DecodeRune(text).width, text.size());
  }
  std::string surrogate;
  // A surrogate cannot make the round trip, so its bytes are compared directly.
  AppendRune(surrogate, 0xD800);
  EXPECT_EQ(surrogate, "\xef\xbf\xbd");
}

TEST(Utf8, CompletePrefixHoldsBackOnlyACutCharacter) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t want;
  } const cases[] = {
      {"empty", "", 0},
      {"ascii", "ab", 2},
      {"whole two-byte", "caf\xc3\xa9", 5},
      {"lead of two", "caf\xc3", 3},
      {"lead of three", "x\xe5", 1},
      {"two of three", "x\xe5\xba", 1},
      {"three of four", "x\xf0\x9f\x98", 1},
      {"whole four-byte", "\xf0\x9f\x98\x80", 4},
      {"lone continuation stays", "x\x80", 2},
      {"invalid lead stays", "x\xff", 2},
      {"overlong lead stays", "x\xc0", 2},
      {"surrogate start stays", "x\xed\xa0", 3},
      {"beyond U+10FFFF stays", "x\xf4\x90", 3},
      {"four continuations stay", "\x80\x80\x80\x80", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A result below the text's size means bytes are held: three of the emoji's four bytes after
    // "x" give 1. Hopeless starts such as ED A0 count as complete, or they would wait for bytes
    // that cannot help.
    EXPECT_EQ(CompleteUtf8Prefix(c.text), c.want);
  }
}

}  // namespace
}  // namespace util
