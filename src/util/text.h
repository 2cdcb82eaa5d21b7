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

// Text for a terminal that no name in it can take over: the C0 controls, DEL and the C1 controls
// (U+0080 to U+009F) come out as %q writes them (\n, \t, \x1b, \u0085), and so does every byte that is
// not UTF-8 (\xff), which a terminal of an 8-bit code page may read as a C1 control. All else stays as it
// is, backslashes included (Windows paths are full of them): the escaping is for the reader's eyes and
// cannot be undone.
std::string EscapeControls(std::string_view text);

}  // namespace util
