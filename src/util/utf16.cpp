// UTF-16 decoding and encoding, on top of the UTF-8 rune functions.
#include "util/utf16.h"

#include "util/utf8.h"

namespace util {
namespace {

// Converts between UTF-16 and UTF-8 one code point at a time, leaving validity to DecodeRune and
// AppendRune, which put U+FFFD in place of what is broken. The piece converter adds state on top:
// it joins what it held back to the new piece, converts the complete part and keeps the rest.
bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf16(std::u16string& out, char32_t rune) {
  if (rune < 0x10000) {
    out += static_cast<char16_t>(rune);
    return;
  }
  // Twenty bits remain, ten for each half. U+1F600 leaves 0xF600, which gives 0xD800 + 0x3D =
  // 0xD83D and 0xDC00 + 0x200 = 0xDE00.
  rune -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (rune >> 10));
  out += static_cast<char16_t>(0xDC00 + (rune & 0x3FF));
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // The length test comes before the look at the next unit, so a high surrogate at the very end
    // counts as alone.
    if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      AppendRune(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      // The low half has been used up with the high one.
      ++i;
    } else {
      // AppendRune writes a lone surrogate as U+FFFD.
      AppendRune(out, unit);
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // This is enough for any input, since no sequence yields more units than it has bytes: four
  // bytes give two units, and an invalid byte gives one.
  out.reserve(text.size());
  while (!text.empty()) {
    const DecodedRune decoded = DecodeRune(text);
    appendUtf16(out, decoded.rune);
    text.remove_prefix(decoded.width);
  }
  return out;
}

#ifdef _WIN32
std::string Utf16ToUtf8(std::wstring_view text) { return Utf16ToUtf8(std::u16string(text.begin(), text.end())); }

std::wstring Utf8ToWide(std::string_view text) {
  const std::u16string converted = Utf8ToUtf16(text);
  return std::wstring(converted.begin(), converted.end());
}
#endif

std::u16string Utf8PieceConverter::Convert(std::string_view piece) {
  held_ += piece;
  const std::size_t complete = CompleteUtf8Prefix(held_);
  std::u16string converted = Utf8ToUtf16(std::string_view(held_).substr(0, complete));
  // At most three bytes stay behind, the longest start of a character that is still incomplete.
  held_.erase(0, complete);
  return converted;
}

}  // namespace util
