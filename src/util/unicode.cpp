// Lookups in the generated Unicode tables.
#include "util/unicode.h"

#include <algorithm>
#include <span>

#include "util/unicode_tables.h"

namespace util {

// Answers questions about single code points, with ASCII decided by comparisons before a table is
// touched. The printable ranges and upper-case pairs are found by binary search, which depends on
// the tables staying sorted.
bool IsPrint(char32_t rune) {
  if (rune < 0x80) return rune >= 0x20 && rune < 0x7F;
  const std::span ranges(tables::kPrintable, tables::kPrintableCount);
  // This finds the first range that starts after the rune, so only the range before it can hold
  // the rune.
  const auto it = std::ranges::upper_bound(ranges, rune, {}, &tables::RuneRange::low);
  return it != ranges.begin() && rune <= std::prev(it)->high;
}

bool IsSpace(char32_t rune) {
  switch (rune) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return rune >= 0x2000 && rune <= 0x200A;
  }
}

char32_t ToUpper(char32_t rune) {
  if (rune < 0x80) return rune >= 'a' && rune <= 'z' ? rune - ('a' - 'A') : rune;
  const std::span pairs(tables::kUpper, tables::kUpperCount);
  // The search stops at the first pair not below the rune, which may belong to a later one, hence
  // the equality check.
  const auto it = std::ranges::lower_bound(pairs, rune, {}, &tables::RunePair::from);
  return it != pairs.end() && it->from == rune ? it->to : rune;
}

}  // namespace util
