/*
 * Checks TrimSpace, and through it both one-sided trims, on valid and invalid UTF-8.
 */
#include "vardopack/ini_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vardopack {
namespace {

// In the stray lead byte case the last three bytes decode as a space and are removed, while the
// \xe2 before them is no character by itself and stays.
TEST(IniText, TrimSpace) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"ASCII white space", " \t\r\n\v\fx y\r\n", "x y"},
      {"Unicode spaces", "\xc2\xa0\xe2\x80\x83x\xe3\x80\x80\xc2\x85", "x"},
      {"zero width space is not white space", "\xe2\x80\x8bx\xe2\x80\x8b", "\xe2\x80\x8bx\xe2\x80\x8b"},
      {"invalid bytes stop trimming", "\xa0 x \xc2", "\xa0 x \xc2"},
      {"a space after a stray lead byte still goes", "x\xe2\xe2\x80\x80", "x\xe2"},
      {"NUL is not white space", std::string("\0x\0", 3), std::string("\0x\0", 3)},
      {"only spaces", " \xc2\xa0 ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TrimSpace(c.input), c.want);
  }
}

}  // namespace
}  // namespace vardopack
