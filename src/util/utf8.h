// UTF-8 decoding with the replacement rule the quoting and upper-casing rely on: every byte that does
// not start a valid, shortest-form sequence decodes on its own as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

inline constexpr char32_t kRuneError = 0xFFFD;

struct DecodedRune {
  char32_t rune;
  std::size_t width;  // 1 for an invalid byte, which is then reported as kRuneError
};

// Decodes the first rune of a non-empty text.
DecodedRune DecodeRune(std::string_view text);

void AppendRune(std::string& out, char32_t rune);

// The length of text without a sequence cut off at its end: the bytes that could still become a valid
// character once the rest of it arrives. A writer that gets its text in pieces holds them back until then.
std::size_t CompleteUtf8Prefix(std::string_view text);

}  // namespace util
