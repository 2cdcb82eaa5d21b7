/*
 * Checks both name matchers in two ways: against tables of texts with a stated verdict, and
 * against std::regex on generated texts. The tables run through expectMatches, which labels each
 * case. The generated set holds all texts of up to four characters over a small alphabet, plus
 * longer ones around the 32-character bound. The regular expressions are written out here and not
 * taken from NamePattern::String(), so a change to a pattern has to be made in this place as well.
 */
#include "vardopkg/name_pattern.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace vardopkg {
namespace {

struct MatchCase {
  const char* name;
  // A std::string carries its own length, so the case with a NUL inside keeps all three bytes.
  std::string input;
  bool want;
};

void expectMatches(const NamePattern& pattern, const std::vector<MatchCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT lets the loop go on after a mismatch, so one run shows every wrong case.
    EXPECT_EQ(pattern.MatchString(c.input), c.want) << c.input;
  }
}

// There is no upper bound here, but the first and last character must be distinct positions, so a
// single "a" fails. The accented letter fails because its two bytes lie outside the ASCII ranges.
TEST(NamePattern, AppName) {
  expectMatches(NamePattern::AppName(), {
                                            {"two letters", "ab", true},
                                            {"underscore and dot inside", "my_app.2", true},
                                            {"upper case and hyphen", "A-1", true},
                                            {"long", std::string(1000, 'x'), true},
                                            {"one letter", "a", false},
                                            {"empty", "", false},
                                            {"leading hyphen", "-app", false},
                                            {"trailing hyphen", "app-", false},
                                            {"trailing dot", "app.", false},
                                            {"trailing line break", "app\n", false},
                                            {"space", "my app", false},
                                            {"non-ASCII letter", "caf\xc3\xa9s", false},
                                            {"NUL inside", std::string("a\0b", 3), false},
                                        });
}

// The longest match is 1 + 30 + 1 = 32 characters. Unlike an application name, a single letter or
// digit is enough.
TEST(NamePattern, UserGroupName) {
  expectMatches(NamePattern::UserGroupName(), {
                                                  {"single letter", "a", true},
                                                  {"single digit", "7", true},
                                                  {"32 letters", std::string(32, 'u'), true},
                                                  {"inner punctuation", "docker-my_app.x", true},
                                                  {"33 letters", std::string(33, 'u'), false},
                                                  {"empty", "", false},
                                                  {"leading dot", ".app", false},
                                                  {"trailing underscore", "app_", false},
                                                  {"leading hyphen", "-app", false},
                                                  {"single hyphen", "-", false},
                                                  {"at sign", "user@host", false},
                                                  {"trailing line break", "user\n", false},
                                              });
}

// Every short text over an alphabet that touches each character class must be judged as a regular
// expression engine judges the pattern.
TEST(NamePattern, AgreesWithRegexOnShortTexts) {
  // No anchors are needed: regex_match accepts only when the whole text matches, so a trailing
  // line break counts against it.
  const std::regex appName("[a-zA-Z0-9][a-zA-Z0-9._-]*[a-zA-Z0-9]");
  const std::regex userGroup("[a-zA-Z0-9](?:[a-zA-Z0-9._-]{0,30}[a-zA-Z0-9])?");
  // One lower-case letter, one upper-case letter and one digit, the three inner punctuation marks,
  // and four characters that both patterns refuse.
  const std::string alphabet = std::string("aZ0-_.@ \n\xc3", 10);
  std::vector<std::string> texts{""};
  // Each round extends the texts of the previous length, which lie between from and to, by each of
  // the ten characters. Four rounds give 1 + 10 + 100 + 1000 + 10000 = 11111 texts.
  for (std::size_t from = 0, length = 0; length < 4; ++length) {
    const std::size_t to = texts.size();
    // The loop uses an index and a fixed end because push_back grows the vector and may move its
    // elements.
    for (std::size_t i = from; i < to; ++i)
      for (char c : alphabet) texts.push_back(texts[i] + c);
    from = to;
  }
  // Length 32 is the last one allowed for user and group names, 33 the first refused. The third
  // text of each length ends in a hyphen, which fails both patterns.
  for (std::size_t length = 29; length <= 35; ++length) {
    texts.push_back(std::string(length, 'a'));
    texts.push_back("a" + std::string(length - 2, '-') + "a");
    texts.push_back("a" + std::string(length - 2, '-') + "-");
  }
  for (const auto& text : texts) {
    EXPECT_EQ(NamePattern::AppName().MatchString(text), std::regex_match(text, appName)) << text;
    EXPECT_EQ(NamePattern::UserGroupName().MatchString(text), std::regex_match(text, userGroup)) << text;
  }
}

}  // namespace
}  // namespace vardopkg
