// Tests of the rule for names that stay below the destination, and containment.
#include "vardoutil/tgz/extract_paths.h"

#include <gtest/gtest.h>

namespace vardoutil {
namespace {

TEST(IsLocalName, AcceptsOnlyNamesThatStayBelow) {
  struct Case {
    std::string input;
    bool want;
  } const cases[] = {
      {"a/b", true},        {"./a/../b", true}, {"..a", true},        {"a/..b", true},  {".", true},
      {"..", false},        {"../x", false},    {"a/../../x", false}, {"/etc/x", false}, {"//x", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(IsLocalName(c.input), c.want);
  }
}

TEST(IsWithin, ComparesWholeComponents) {
  const std::filesystem::path root = std::filesystem::path("/dest").make_preferred();
  EXPECT_TRUE(IsWithin(root, root));
  EXPECT_TRUE(IsWithin(root / "a" / "b", root));
  EXPECT_FALSE(IsWithin(std::filesystem::path("/destination").make_preferred(), root));
  EXPECT_FALSE(IsWithin(std::filesystem::path("/").make_preferred(), root));
}

}  // namespace
}  // namespace vardoutil
