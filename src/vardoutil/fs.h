// File-system queries shared by the libraries.
#pragma once

#include <filesystem>

namespace vardoutil {

// True unless the path's status (following symbolic links) says it does not exist: an entry of any kind
// counts, and so does a path whose status cannot be read for another reason.
bool IsFileExist(const std::filesystem::path& path);

}  // namespace vardoutil
