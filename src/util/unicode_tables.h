// The generated Unicode tables behind util/unicode.h; both are sorted by code point.
#pragma once

#include <cstddef>

namespace util::tables {

struct RuneRange {
  char32_t low, high;
};
struct RunePair {
  char32_t from, to;
};

extern const RuneRange kPrintable[];
extern const std::size_t kPrintableCount;
extern const RunePair kUpper[];
extern const std::size_t kUpperCount;

}  // namespace util::tables
