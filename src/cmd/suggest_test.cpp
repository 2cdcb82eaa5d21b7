// Edit distance and the choice of suggested command names.
#include "cmd/suggest.h"

#include <gtest/gtest.h>

#include "cmd/flags.h"
#include "cmd/root.h"

namespace cmd {
namespace {

// Checks the distance on its own first, then the suggestions built on it against the real command
// tree, and last the boolean spellings of the flag parser. The cases sit in tables, with a trace
// naming the one that fails.
TEST(SuggestTest, LevenshteinDistance) {
  struct Case {
    std::string_view from;
    std::string_view to;
    std::size_t want;
  };
  // Empty texts cost the other's full length, and a swap as in "biuld" counts as two edits.
  const Case cases[] = {
      {"", "", 0},          {"", "build", 5},      {"build", "", 5},      {"build", "build", 0},
      {"biuld", "build", 2}, {"buil", "build", 1}, {"bxuild", "build", 1}, {"kitten", "sitting", 3},
      {"create", "build", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + std::string(c.to));
    EXPECT_EQ(LevenshteinDistance(c.from, c.to), c.want);
  }
}

TEST(SuggestTest, SuggestsByDistanceOrPrefixIgnoringCase) {
  // Commands without a handler are not listed, so give the tree real ones.
  auto root = NewRootCommand([](auto&, auto&) { return true; }, [](auto&, auto&) { return true; });
  struct Case {
    std::string_view word;
    std::vector<std::string> want;
  };
  // These sit on both sides of the limit: "builder" is two deletions from "build" and is offered,
  // "builders" is three and is not. "b" is four edits away and matches only as a prefix.
  const std::vector<Case> cases = {
      {"BUILD", {"build"}},  {"bld", {"build"}},     {"cr", {"create"}},  {"Creates", {"create"}},
      {"crxxxe", {}},        {"b", {"build"}},       {"builder", {"build"}}, {"builders", {}},
      {"help", {}},          {"", {"build", "create"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(SuggestionsFor(*root, c.word), c.want);
  }
}

TEST(FlagsTest, BooleanSpellings) {
  for (std::string_view text : {"1", "t", "T", "true", "TRUE", "True"}) EXPECT_EQ(ParseBool(text), true) << text;
  for (std::string_view text : {"0", "f", "F", "false", "FALSE", "False"}) EXPECT_EQ(ParseBool(text), false) << text;
  // Spellings are matched exactly, so mixed case like "tRUE" or a trailing space is an error
  // rather than false.
  for (std::string_view text : {"", "yes", "tRUE", "true ", "2"}) {
    ASSERT_FALSE(ParseBool(text).has_value()) << text;
  }
  EXPECT_EQ(ParseBool("on").error().Message(), "parsing \"on\": invalid syntax");
}

}  // namespace
}  // namespace cmd
