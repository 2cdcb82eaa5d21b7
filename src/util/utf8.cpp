// UTF-8 decoding and encoding.
#include "util/utf8.h"

namespace util {
namespace {

// Decodes, encodes and finds the cut-off end of UTF-8 text. DecodeRune and CompleteUtf8Prefix
// share the same tests for lead and second bytes, and must keep doing so: bytes are held back only
// while DecodeRune could still accept them once completed, and everything else is passed on to be
// replaced.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Meaningful only for bytes that isLead accepts; both callers check that first.
std::size_t sequenceWidth(unsigned char lead) { return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// The second byte's range after a lead byte in C2..F4; it also excludes overlong forms, surrogates and
// code points past U+10FFFF.
bool isValidSecond(unsigned char lead, unsigned char second) {
  // A lower second byte would make an overlong form: after 0xE0 the value would be below 0x800,
  // after 0xF0 below 0x10000.
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  // After 0xED a higher byte would reach the surrogates at U+D800, and after 0xF4 it would pass
  // U+10FFFF.
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  return second >= low && second <= high;
}

// 0xC0 and 0xC1 could begin only overlong forms, and 0xF5 upwards only values past U+10FFFF.
bool isLead(unsigned char byte) { return byte >= 0xC2 && byte <= 0xF4; }

}  // namespace

DecodedRune DecodeRune(std::string_view text) {
  const DecodedRune invalid{kRuneError, 1};
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1};
  if (!isLead(b0)) return invalid;

  const std::size_t width = sequenceWidth(b0);
  // Must come before the reads below, which rely on the whole sequence being there.
  if (text.size() < width) return invalid;
  if (!isValidSecond(b0, static_cast<unsigned char>(text[1]))) return invalid;
  for (std::size_t i = 2; i < width; ++i) {
    if (!isContinuation(static_cast<unsigned char>(text[i]))) return invalid;
  }

  // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for widths 2, 3 and 4. E2 82 AC starts
  // as 0x2, becomes 0x82 and ends as 0x20AC.
  char32_t rune = b0 & (0x7F >> width);
  for (std::size_t i = 1; i < width; ++i) rune = (rune << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return {rune, width};
}

void AppendRune(std::string& out, char32_t rune) {
  // Replacing these first means that only valid sequences are ever written.
  if (rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) rune = kRuneError;
  if (rune < 0x80) {
    out += static_cast<char>(rune);
  } else if (rune < 0x800) {
    out += static_cast<char>(0xC0 | (rune >> 6));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    out += static_cast<char>(0xE0 | (rune >> 12));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (rune >> 18));
    out += static_cast<char>(0x80 | ((rune >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  }
}

std::size_t CompleteUtf8Prefix(std::string_view text) {
  // A cut sequence is a lead byte followed by fewer continuation bytes than it announces: at most three.
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const std::string_view tail = text.substr(text.size() - back);
    const auto lead = static_cast<unsigned char>(tail[0]);
    if (isContinuation(lead)) continue;
    // With "x" E5 BA the lead is found at back = 2, short of its width of 3, and BA is a valid
    // second byte, so the result is 1. A lead that stands last has no second byte to check yet.
    const bool cut = isLead(lead) && back < sequenceWidth(lead) &&
                     (back == 1 || isValidSecond(lead, static_cast<unsigned char>(tail[1])));
    return cut ? text.size() - back : text.size();
  }
  // Reached for empty text, or when only continuation bytes were seen: no lead is near enough to
  // be waiting for more.
  return text.size();
}

}  // namespace util
