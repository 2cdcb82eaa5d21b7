#include "util/text.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(CapitalizeFirst, MapsOnlyTheFirstRune) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  } const cases[] = {
      {"empty", "", ""},
      {"ascii", "required file manifest is missing", "Required file manifest is missing"},
      {"already upper", "The i18n directory", "The i18n directory"},
      {"digit first", "1 thing", "1 thing"},
      {"quote first", "\"x\" is bad", "\"x\" is bad"},
      {"two-byte rune", "\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9"},
      {"greek final sigma stays one rune", "\xcf\x82x", "\xce\xa3x"},
      // German sharp s has no simple upper-case mapping; the full one (SS) must not be used.
      {"no simple mapping", "\xc3\x9f", "\xc3\x9f"},
      // Titlecase digraph dz maps to its upper-case form, not the titlecase one.
      {"digraph", "\xc7\x86", "\xc7\x84"},
      {"invalid first byte", "\xff" "abc", "\xef\xbf\xbd" "abc"},
      {"invalid later byte", "ab\x80" "c", "Ab\xef\xbf\xbd" "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CapitalizeFirst(c.input), c.want);
  }
}

}  // namespace
}  // namespace util
