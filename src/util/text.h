// Small text transformations on UTF-8 strings.
#pragma once

#include <string>
#include <string_view>

namespace util {

// Upper-cases the first rune with the simple Unicode mapping; invalid bytes anywhere come back as U+FFFD.
std::string CapitalizeFirst(std::string_view text);

// A system's reason text ("No such file or directory") in the lower-case form library messages use.
std::string ReasonText(std::string reason);

// Lower-cases the ASCII letters only; every other byte stays.
std::string ToLowerAscii(std::string_view text);

}  // namespace util
