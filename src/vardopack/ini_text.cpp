// Trimming of Unicode white space on UTF-8 text that may be invalid.
#include "vardopack/ini_text.h"

#include <array>
#include <cstddef>

#include "util/unicode.h"
#include "util/utf8.h"

namespace vardopack {
namespace {

// Every white-space character beyond ASCII, UTF-8 encoded. Each starts with a lead byte, so finding one
// at the end of a text means it decodes there as that character.
constexpr std::array<std::string_view, 19> kWideSpaces{
    "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82",
    "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88",
    "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80",
};

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::size_t trailingSpaceWidth(std::string_view text) {
  if (text.empty()) return 0;
  if (isAsciiSpace(text.back())) return 1;
  for (std::string_view space : kWideSpaces) {
    if (text.ends_with(space)) return space.size();
  }
  return 0;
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
