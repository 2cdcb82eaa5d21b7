// Paths as text on Windows, where the system takes paths in UTF-16 and the program's text is UTF-8: the one
// place where the two meet.
#include "util/utf16.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {

std::string PathText(const std::filesystem::path& path) { return util::Utf16ToUtf8(path.native()); }

std::filesystem::path PathFromText(std::string_view text) { return std::filesystem::path(util::Utf8ToWide(text)); }

}  // namespace vardoutil
