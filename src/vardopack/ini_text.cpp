// Trimming of Unicode white space on UTF-8 text that may be invalid.
#include "vardopack/ini_text.h"

#include <cstddef>

#include "util/unicode.h"
#include "util/utf8.h"

namespace vardopack {
namespace {

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The width of the white-space character that ends text, or 0. The last character starts at the last byte
// that is not a continuation byte, at most four bytes back; it counts only when it decodes right up to the
// end, so an invalid tail is never taken for white space.
std::size_t trailingSpaceWidth(std::string_view text) {
  if (text.empty()) return 0;
  if (isAsciiSpace(text.back())) return 1;
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 && isContinuationByte(text[start])) --start;
  const auto [rune, width] = util::DecodeRune(text.substr(start));
  return start + width == text.size() && util::IsSpace(rune) ? width : 0;
}

}  // namespace

std::string_view TrimLeftSpace(std::string_view text) {
  while (!text.empty()) {
    if (isAsciiSpace(text.front())) {
      text.remove_prefix(1);
      continue;
    }
    if (static_cast<unsigned char>(text.front()) < 0x80) break;
    const auto [rune, width] = util::DecodeRune(text);
    if (!util::IsSpace(rune)) break;
    text.remove_prefix(width);
  }
  return text;
}

std::string_view TrimRightSpace(std::string_view text) {
  while (const std::size_t width = trailingSpaceWidth(text)) text.remove_suffix(width);
  return text;
}

std::string_view TrimSpace(std::string_view text) { return TrimRightSpace(TrimLeftSpace(text)); }

}  // namespace vardopack
