// printf-style formatting with the verbs the program's messages use:
//   %s  text or number as is        %d  integer
//   %v  plain form of any value      %w  an Error's message
//   %q  text between double quotes with backslash escapes, or a character between single quotes
//   %%  a percent sign
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "util/error.h"

namespace util {

// Go-style quoting: printable Unicode stays, everything else is escaped, invalid bytes as \xNN.
std::string Quote(std::string_view text);
std::string QuoteRune(char32_t rune);

class FormatArg {
 public:
  FormatArg(std::string_view text) : kind_(Kind::kText), text_(text) {}
  FormatArg(const std::string& text) : kind_(Kind::kText), text_(text) {}
  FormatArg(const char* text) : kind_(Kind::kText), text_(text) {}
  FormatArg(const Error& error) : kind_(Kind::kText), text_(error.Message()) {}
  FormatArg(char rune) : kind_(Kind::kRune), rune_(static_cast<unsigned char>(rune)) {}
  FormatArg(char32_t rune) : kind_(Kind::kRune), rune_(rune) {}
  template <std::integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, char32_t> && !std::same_as<T, bool>)
  FormatArg(T number) : kind_(Kind::kInteger), integer_(static_cast<std::int64_t>(number)) {}
  FormatArg(bool flag) : kind_(Kind::kText), text_(flag ? "true" : "false") {}

  void AppendPlain(std::string& out) const;
  void AppendQuoted(std::string& out) const;

 private:
  enum class Kind { kText, kInteger, kRune };
  Kind kind_;
  std::string_view text_;
  std::int64_t integer_ = 0;
  char32_t rune_ = 0;
};

std::string FormatArgs(std::string_view format, std::initializer_list<FormatArg> args);

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  return FormatArgs(format, {FormatArg(args)...});
}

}  // namespace util
