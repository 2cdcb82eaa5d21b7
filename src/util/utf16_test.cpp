/*
 * Checks the conversions with valid text in both directions and with broken text in each direction
 * separately, since a replacement cannot be turned back into what it stood for. The piece
 * converter is then compared with converting the same text in one go.
 */
#include "util/utf16.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(Utf16, ConvertsBothWays) {
  struct Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
  } const cases[] = {
      {"empty", u"", ""},
      {"ascii with a NUL", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {"Latin-1", u"caf\u00e9", "caf\xc3\xa9"},
      {"Greek", u"\u03b1\u03b2\u03b3", "\xce\xb1\xce\xb2\xce\xb3"},
      {"Chinese", u"\u5e94\u7528", "\xe5\xba\x94\xe7\x94\xa8"},
      {"emoji, a surrogate pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
      {"highest code point", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
      {"last before the surrogates and first after", u"\uD7FF\uE000", "\xed\x9f\xbf\xee\x80\x80"},
      {"replacement character itself", u"\uFFFD", "\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row is checked both ways, so it may hold only text that survives the round trip.
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  }
}

TEST(Utf16, LoneSurrogatesBecomeReplacementCharacters) {
  const std::string kReplacement = "\xef\xbf\xbd";
  struct Case {
    const char* name;
    std::u16string input;
    std::string want;
  } const cases[] = {
      {"high alone", u"a\xD83D", "a" + kReplacement},
      {"low alone", std::u16string(1, 0xDE00) + u"b", kReplacement + "b"},
      {"high before a non-surrogate", std::u16string(1, 0xD83D) + u"x", kReplacement + "x"},
      {"two highs then a low: the second pairs", std::u16string{0xD83D, 0xD83D, 0xDE00},
       kReplacement + "\xf0\x9f\x98\x80"},
      {"low before high: both alone", std::u16string{0xDE00, 0xD83D}, kReplacement + kReplacement},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16ToUtf8(c.input), c.want);
  }
}

TEST(Utf16, InvalidUtf8BecomesOneReplacementPerByte) {
  EXPECT_EQ(Utf8ToUtf16("a\xff" "b"), u"a\uFFFDb");
  // 0xED allows no second byte above 0x9F, so it fails alone, and the two bytes after it are then
  // stray continuations.
  EXPECT_EQ(Utf8ToUtf16("\xed\xa0\x80"), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
  // Utf8ToUtf16 does not wait for more input: the lead announces three bytes, only two are there,
  // and each is replaced.
  EXPECT_EQ(Utf8ToUtf16("\xe5\xba"), u"\uFFFD\uFFFD");             // cut short at the end
}

TEST(Utf16, PieceConverterJoinsACharacterCutBetweenPieces) {
  // The text mixes characters of one, two, three and four bytes, so the cuts fall at every
  // position inside a sequence.
  const std::string text = "caf\xc3\xa9 \xf0\x9f\x98\x80 \xe5\xba\x94";
  // Every way of cutting the text in two gives the same UTF-16 as converting it whole.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    // The first and last cuts make one piece empty. A cut at 4 falls inside the é: the first call
    // returns "caf" and holds 0xC3 for the second.
    SCOPED_TRACE(cut);
    Utf8PieceConverter converter;
    std::u16string got = converter.Convert(text.substr(0, cut));
    got += converter.Convert(text.substr(cut));
    EXPECT_EQ(got, Utf8ToUtf16(text));
  }
  Utf8PieceConverter byteByByte;
  std::u16string got;
  // The emoji takes four calls, of which the first three return nothing. One converter must serve
  // the whole loop, as the held bytes live in it.
  for (char byte : text) got += byteByByte.Convert(std::string(1, byte));
  EXPECT_EQ(got, u"caf\u00e9 \U0001F600 \u5e94");
  // A broken sequence is not held: it is replaced at once.
  Utf8PieceConverter broken;
  // The z after 0xE5 is no continuation byte, so no later piece could complete the sequence.
  EXPECT_EQ(broken.Convert("a\xe5z"), u"a\uFFFDz");
}

}  // namespace
}  // namespace util
