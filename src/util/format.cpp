// The message formatter and the quoting of %q.
#include "util/format.h"

#include <array>

#include "util/unicode.h"
#include "util/utf8.h"

namespace util {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

// Writes exactly the given number of digits, highest first, padding with zeros. For 0xA0 and 4
// digits the shifts 12, 8, 4 and 0 give 00a0.
void appendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xF];
}

void appendEscapedRune(std::string& out, char32_t rune, char quote) {
  // Has to precede the printable test: both characters are printable and would otherwise go out
  // bare and break the quoting.
  if (rune == static_cast<char32_t>(quote) || rune == '\\') {
    out += '\\';
    out += static_cast<char>(rune);
    return;
  }
  if (IsPrint(rune)) {
    AppendRune(out, rune);
    return;
  }
  constexpr std::array<std::pair<char32_t, char>, 7> kShortEscapes{
      {{'\a', 'a'}, {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}, {'\v', 'v'}}};
  for (const auto& [control, letter] : kShortEscapes) {
    if (rune == control) {
      out += '\\';
      out += letter;
      return;
    }
  }
  if (rune < ' ' || rune == 0x7F) {
    out += "\\x";
    appendHex(out, rune, 2);
  } else if (rune < 0x10000) {
    out += "\\u";
    appendHex(out, rune, 4);
  } else {
    out += "\\U";
    appendHex(out, rune, 8);
  }
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    const auto [rune, width] = DecodeRune(text);
    // The width tells a bad byte from a real U+FFFD, which is three bytes long and stays as text.
    // Only one byte is consumed, so a truncated e2 82 comes out as \xe2\x82.
    if (width == 1 && rune == kRuneError) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(text[0]), 2);
    } else {
      appendEscapedRune(out, rune, '"');
    }
    text.remove_prefix(width);
  }
  out += '"';
  return out;
}

std::string QuoteRune(char32_t rune) {
  // Surrogates and values past U+10FFFF have no valid encoding. This also catches negative
  // integers from AppendQuoted: -1 arrives as 0xFFFFFFFF.
  if (rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) rune = kRuneError;
  std::string out = "'";
  appendEscapedRune(out, rune, '\'');
  out += '\'';
  return out;
}

void FormatArg::AppendPlain(std::string& out) const {
  switch (kind_) {
    case Kind::kText:
      out += text_;
      break;
    case Kind::kInteger:
      out += std::to_string(integer_);
      break;
    case Kind::kRune:
      AppendRune(out, rune_);
      break;
  }
}

void FormatArg::AppendQuoted(std::string& out) const {
  switch (kind_) {
    case Kind::kText:
      out += Quote(text_);
      break;
    case Kind::kInteger:
      out += QuoteRune(static_cast<char32_t>(integer_));
      break;
    case Kind::kRune:
      out += QuoteRune(rune_);
      break;
  }
}

// Pairs verbs with arguments from left to right. Apart from %q and %%, the verb letter makes no
// difference: the argument's own kind decides its plain form. Surplus arguments are ignored.
std::string FormatArgs(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 32);
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A percent sign in last place is copied as text, which also keeps the read of the verb below
    // inside the format.
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    const char verb = format[++i];
    if (verb == '%') {
      out += '%';
    } else if (next == args.end()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
    } else if (verb == 'q') {
      (next++)->AppendQuoted(out);
    } else {
      (next++)->AppendPlain(out);
    }
  }
  return out;
}

}  // namespace util
