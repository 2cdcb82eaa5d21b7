// Copying one file's content and permission bits.
#pragma once

#include <filesystem>

#include "util/error.h"

namespace vardoutil {

// Creates or truncates destination (0666 before the umask), copies the bytes of source into it and then
// gives it the permission bits of source. Times, ownership and other attributes are not copied.
util::Result<> CopyFile(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace vardoutil
