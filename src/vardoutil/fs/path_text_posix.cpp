// Paths as text on POSIX hosts, where a path is bytes and the C library takes it as it is.
#include "vardoutil/fs/path_text.h"

namespace vardoutil {

std::string PathText(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path PathFromText(std::string_view text) { return std::filesystem::path(std::string(text)); }

}  // namespace vardoutil
