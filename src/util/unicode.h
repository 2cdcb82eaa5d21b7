// Unicode character properties, from tables generated out of the Unicode Character Database.
#pragma once

namespace util {

// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool IsPrint(char32_t rune);

// The characters with the White_Space property.
bool IsSpace(char32_t rune);

// The simple (one-to-one) upper-case mapping; a rune without one maps to itself.
char32_t ToUpper(char32_t rune);

}  // namespace util
