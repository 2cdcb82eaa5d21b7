// Path handling of the extractor: which entry names stay below the destination, and resolving symbolic links
// component by component so that paths that do not exist yet can still be placed.
#pragma once

#include <filesystem>
#include <string_view>

#include "util/error.h"

namespace vardoutil {

// Whether an entry name (or a hard link's name) stays below the directory it is joined to: relative, no
// drive or volume prefix, no NUL, and not climbing out with "..".
bool IsLocalName(std::string_view name);

// The absolute path with every symbolic link in it replaced by its target, as the system would walk it;
// components that do not exist are taken as they stand. Fails on a link loop or an unreadable link.
util::Result<std::filesystem::path> ResolvePath(const std::filesystem::path& path);

// Whether path equals root or lies below it; both are compared as given, lexically.
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace vardoutil
