// The system's temporary directory, where runs make their private directories.
#pragma once

#include <filesystem>

#include "util/error.h"

namespace vardoutil {

// The temporary directory the environment names, or the system's default; it must be a directory. The
// failure's text is the reason alone, for the caller to put after the path it was making.
util::Result<std::filesystem::path> SystemTempDir();

}  // namespace vardoutil
