/*
 * Runs CheckAppName over a table of names and compares the whole error text, or expects success
 * where the wanted text is empty. The cases sit on both sides of each length bound, 2 and 3 bytes,
 * 32 and 33, and show that length is judged before the pattern. Length means bytes: a two-byte
 * letter followed by 31 others makes 33 and fails.
 */
#include "vardopkg/validator.h"

#include <gtest/gtest.h>

#include <string>

namespace vardopkg {
namespace {

TEST(Validator, CheckAppName) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;  // empty: accepted
  };
  // The two-byte letter is a literal of its own, since a hex escape would take a following "a" as
  // one more digit.
  const Case cases[] = {
      {"three letters", "abc", ""},
      {"exactly 32 bytes", std::string(32, 'a'), ""},
      {"dots and underscores", "my_app.v2-x", ""},
      {"two letters", "ab", "app name (ab) length must be between 3 and 32"},
      {"empty", "", "app name () length must be between 3 and 32"},
      {"33 bytes", std::string(33, 'a'), "app name (" + std::string(33, 'a') + ") length must be between 3 and 32"},
      {"short and ill-formed gets the length message", "-a", "app name (-a) length must be between 3 and 32"},
      {"trailing hyphen", "a.b-", "app name (a.b-) must be a valid name"},
      {"non-ASCII letter", "caf\xc3\xa9", "app name (caf\xc3\xa9) must be a valid name"},
      {"space", "my app", "app name (my app) must be a valid name"},
      {"33 bytes counted in bytes, not letters", "\xc3\xa9" + std::string(31, 'a'),
       "app name (\xc3\xa9" + std::string(31, 'a') + ") length must be between 3 and 32"},
  };
  const Validator validator = NewValidator();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = validator.CheckAppName(c.input);
    if (c.want.empty()) {
      EXPECT_TRUE(result.has_value()) << result.error().Message();
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().Message(), c.want);
    }
  }
}

}  // namespace
}  // namespace vardopkg
