// The application-name and user/group-name patterns, matched without a regular-expression engine.
#pragma once

#include <string_view>

namespace vardopkg {

// One of the two fixed name patterns. Matching walks the text once, so a name of any length costs
// linear time and no recursion; the accepted language is exactly that of the pattern text.
class NamePattern {
 public:
  // "^[a-zA-Z0-9][a-zA-Z0-9\-\_\.]*[a-zA-Z0-9]$": two characters or more, no upper bound.
  static constexpr NamePattern AppName() { return NamePattern(Kind::kAppName); }
  // "^[a-zA-Z0-9](?:[a-zA-Z0-9._-]{0,30}[a-zA-Z0-9])?$": one to 32 characters.
  static constexpr NamePattern UserGroupName() { return NamePattern(Kind::kUserGroupName); }

  // True when the whole text matches; a trailing line break is not tolerated.
  bool MatchString(std::string_view text) const;

  // The pattern in regular-expression notation, for messages and documentation.
  std::string_view String() const;

 private:
  enum class Kind { kAppName, kUserGroupName };
  constexpr explicit NamePattern(Kind kind) : kind_(kind) {}
  Kind kind_;
};

}  // namespace vardopkg
