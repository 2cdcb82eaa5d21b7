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

TEST(EscapeControls, EscapesWhatATerminalWouldObeyAndNothingElse) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  } const cases[] = {
      {"empty", "", ""},
      {"plain path", "open /home/dev/my app/x: no such file", "open /home/dev/my app/x: no such file"},
      {"short escapes", "a\nb\tc\rd\ae\bf\fg\vh", "a\\nb\\tc\\rd\\ae\\bf\\fg\\vh"},
      {"escape sequence", "x\x1b[2J\x1b]0;title\x07y", "x\\x1b[2J\\x1b]0;title\\ay"},
      {"NUL and other C0", std::string("a\0b\x01\x1f", 5), "a\\x00b\\x01\\x1f"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"C1 controls, first, NEL, CSI, last", "\xc2\x80\xc2\x85\xc2\x9b[2J\xc2\x9f",
       "\\u0080\\u0085\\u009b[2J\\u009f"},
      // The neighbours of the ranges stay.
      {"space, tilde, no-break space", " ~\xc2\xa0", " ~\xc2\xa0"},
      {"letters beyond ASCII", "caf\xc3\xa9 \xe5\xba\x94 \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe5\xba\x94 \xf0\x9f\x98\x80"},
      {"quotes and backslashes", "\"C:\\dir\\n\" 'x'", "\"C:\\dir\\n\" 'x'"},
      {"format and bidi characters stay", "\xe2\x80\x8b\xe2\x80\xae", "\xe2\x80\x8b\xe2\x80\xae"},
      {"U+FFFD itself stays", "\xef\xbf\xbd", "\xef\xbf\xbd"},
      // Bytes that are not UTF-8 are named, each on its own: a lone C1 byte is a control to an 8-bit terminal.
      {"lone C1 byte", "a\x9b" "2J", "a\\x9b2J"},
      {"Latin-1 byte", "caf\xe9", "caf\\xe9"},
      {"cut-off sequence at the end", "ab\xe5\xba", "ab\\xe5\\xba"},
      {"overlong form of a newline", "\xc0\x8a", "\\xc0\\x8a"},
      {"surrogate half", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeControls(c.input), c.want);
  }
}

}  // namespace
}  // namespace util
