// Text as the manifest dialect understands it. White space: the Unicode White_Space characters, decoded as
// UTF-8; bytes that are not valid UTF-8 never count as white space.
#pragma once

#include <string_view>

namespace vardopack {

// Encloses a name or value that holds the other quotes, for the reader and the writer alike.
inline constexpr std::string_view kTripleQuote = R"(""")";

std::string_view TrimLeftSpace(std::string_view text);
std::string_view TrimRightSpace(std::string_view text);
std::string_view TrimSpace(std::string_view text);

}  // namespace vardopack
