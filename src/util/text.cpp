// Small text transformations on UTF-8 strings.
#include "util/text.h"

#include "util/format.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace util {

// Rewrites text either rune by rune or byte by byte. The capitalizing and the escaping peel one
// decoded rune at a time off the front of the view, while the two ASCII functions change bytes in
// place, which cannot damage a longer UTF-8 sequence because its bytes are all 0x80 or above.
std::string CapitalizeFirst(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool first = true;
  while (!text.empty()) {
    const DecodedRune decoded = DecodeRune(text);
    AppendRune(out, first ? ToUpper(decoded.rune) : decoded.rune);
    first = false;
    text.remove_prefix(decoded.width);
  }
  return out;
}

std::string ReasonText(std::string reason) {
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return reason;
}

std::string ToLowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string EscapeControls(std::string_view text) {
  const auto isControl = [](char32_t rune) { return rune < 0x20 || (rune >= 0x7F && rune <= 0x9F); };
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto [rune, width] = DecodeRune(text);
    const std::string_view piece = text.substr(0, width);
    // The width tells a bad byte from a real U+FFFD in the text, which decodes to the same rune
    // but is three bytes wide.
    if (isControl(rune) || (rune == kRuneError && width == 1)) {
      // Quote's escape, without its quotes: one way of writing a control for the whole program.
      const std::string quoted = Quote(piece);
      // For a newline the quoted form has four characters, and the two between the quotes are
      // copied.
      out.append(quoted, 1, quoted.size() - 2);
    } else {
      out.append(piece);
    }
    text.remove_prefix(width);
  }
  return out;
}

}  // namespace util
