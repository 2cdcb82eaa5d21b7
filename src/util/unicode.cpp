// Lookups in the generated Unicode tables.
#include "util/unicode.h"

#include <algorithm>
#include <span>

#include "util/unicode_tables.h"

namespace util {

bool IsPrint(char32_t rune) {
  if (rune < 0x80) return rune >= 0x20 && rune < 0x7F;
  const std::span ranges(tables::kPrintable, tables::kPrintableCount);
  const auto it = std::ranges::upper_bound(ranges, rune, {}, &tables::RuneRange::low);
  return it != ranges.begin() && rune <= std::prev(it)->high;
}

char32_t ToUpper(char32_t rune) {
  if (rune < 0x80) return rune >= 'a' && rune <= 'z' ? rune - ('a' - 'A') : rune;
  const std::span pairs(tables::kUpper, tables::kUpperCount);
  const auto it = std::ranges::lower_bound(pairs, rune, {}, &tables::RunePair::from);
  return it != pairs.end() && it->from == rune ? it->to : rune;
}

}  // namespace util
