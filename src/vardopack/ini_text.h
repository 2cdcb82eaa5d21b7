// White space as the manifest dialect understands it: the Unicode White_Space characters, decoded as
// UTF-8; bytes that are not valid UTF-8 never count as white space.
#pragma once

#include <string_view>

namespace vardopack {

std::string_view TrimLeftSpace(std::string_view text);
std::string_view TrimRightSpace(std::string_view text);
std::string_view TrimSpace(std::string_view text);

}  // namespace vardopack
