// Single-pass matchers for the two name patterns.
#include "vardopkg/name_pattern.h"

#include <algorithm>
#include <cstddef>

namespace vardopkg {
namespace {

constexpr std::size_t kMaxUserGroupName = 32;

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isInnerChar(char c) { return isAsciiAlnum(c) || c == '-' || c == '_' || c == '.'; }

// Both patterns read: a letter or digit, then inner characters, then a letter or digit at the end.
bool alnumFramed(std::string_view text) {
  if (text.size() < 2 || !isAsciiAlnum(text.front()) || !isAsciiAlnum(text.back())) return false;
  return std::all_of(text.begin() + 1, text.end() - 1, isInnerChar);
}

}  // namespace

bool NamePattern::MatchString(std::string_view text) const {
  switch (kind_) {
    case Kind::kAppName:
      return alnumFramed(text);
    case Kind::kUserGroupName:
      if (text.size() == 1) return isAsciiAlnum(text.front());
      return text.size() <= kMaxUserGroupName && alnumFramed(text);
  }
  return false;
}

std::string_view NamePattern::String() const {
  switch (kind_) {
    case Kind::kAppName:
      return R"(^[a-zA-Z0-9][a-zA-Z0-9\-\_\.]*[a-zA-Z0-9]$)";
    case Kind::kUserGroupName:
      return "^[a-zA-Z0-9](?:[a-zA-Z0-9._-]{0,30}[a-zA-Z0-9])?$";
  }
  return {};
}

}  // namespace vardopkg
