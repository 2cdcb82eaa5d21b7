/*
 * Checks the character lookups at chosen code points inside and just outside their sets, from
 * ASCII to beyond U+FFFF. Each failure prints the code point in hexadecimal.
 */
#include "util/unicode.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(Unicode, IsPrintFollowsGeneralCategory) {
  for (char32_t rune : {U' ', U'~', U'\u00e9', U'\u0301', U'\u0660', U'\u00bf', U'\u20ac', U'\U0001F600', U'\u4e2d'}) {
    EXPECT_TRUE(IsPrint(rune)) << std::hex << static_cast<unsigned>(rune);
  }
  // U+00A0 and U+2028 are white space yet not printable: of the spaces, only the ASCII one counts.
  for (char32_t rune : {U'\0', U'\t', U'\x7f', U'\u0085', U'\u00a0', U'\u2028', U'\u200b', U'\ue000',
                        U'\U000E0001', U'\U0010FFFF'}) {
    EXPECT_FALSE(IsPrint(rune)) << std::hex << static_cast<unsigned>(rune);
  }
}

TEST(Unicode, IsSpaceIsTheWhiteSpaceProperty) {
  for (char32_t rune : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u00a0', U'\u1680', U'\u2000',
                        U'\u200a', U'\u2028', U'\u2029', U'\u202f', U'\u205f', U'\u3000'}) {
    EXPECT_TRUE(IsSpace(rune)) << std::hex << static_cast<unsigned>(rune);
  }
  // U+200B comes directly after U+200A, the last of the run that IsSpace tests as a range.
  for (char32_t rune : {U'a', U'\0', U'\x1c', U'\u180e', U'\u200b', U'\ufeff', U'\uFFFD'}) {
    EXPECT_FALSE(IsSpace(rune)) << std::hex << static_cast<unsigned>(rune);
  }
}

TEST(Unicode, ToUpperIsTheSimpleMapping) {
  struct Case {
    char32_t in, want;
  } const cases[] = {
      {U'a', U'A'},           {U'Z', U'Z'},           {U'1', U'1'},
      {U'\u00e9', U'\u00c9'}, {U'\u00ff', U'\u0178'}, {U'\u03c9', U'\u03a9'},
      {U'\u0434', U'\u0414'}, {U'\u00df', U'\u00df'},  // no one-to-one upper case for sharp s
      {U'\u01c6', U'\u01c4'}, {U'\U00010428', U'\U00010400'}, {U'\u4e2d', U'\u4e2d'},
  };
  // The pairs show that no fixed distance would do: U+00E9 moves down by 0x20, while U+00FF moves
  // up to U+0178.
  for (const auto& c : cases) EXPECT_EQ(ToUpper(c.in), c.want) << std::hex << static_cast<unsigned>(c.in);
}

}  // namespace
}  // namespace util
