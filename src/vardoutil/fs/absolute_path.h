// A path as the system takes it when a user names it: made absolute, then cleaned.
#pragma once

#include <filesystem>

#include "util/error.h"

namespace vardoutil {

// The absolute, lexically clean path (CleanPath) that path names, for the working directory as it is now.
// On Windows it means what the system means by it: a drive-relative path ("C:foo") is taken from that
// drive's working directory, a rooted one ("\foo") from the working drive, and a share, device or
// verbatim path ("\\server\share\…", "\\.\C:\…", "\\?\C:\…", "\\?\UNC\…") keeps its prefix whole.
// Fails with "abs <path>: <reason>".
util::Result<std::filesystem::path> AbsolutePath(const std::filesystem::path& path);

}  // namespace vardoutil
