// Paths as text: the one place where a path becomes UTF-8 for messages and archive names, and where text
// becomes a path; and lexical cleaning of path text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vardoutil {

inline constexpr char kHostSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// UTF-8 with the host's separators. On Windows, a lone surrogate in a name comes out as U+FFFD.
std::string PathText(const std::filesystem::path& path);

// The path that UTF-8 text names (never the ANSI code page's reading of it). On Windows, a byte that does
// not start a valid sequence becomes U+FFFD.
std::filesystem::path PathFromText(std::string_view text);

// Cleans path text lexically: repeated separators collapse, "." elements go, ".." consumes the element
// before it (and stays where there is none, unless the path is rooted), a trailing separator goes; the
// empty result is ".". "/" separates everywhere and "\" too on Windows, where what stands in front of the
// first name is kept as it is: a drive ("C:"), a share ("\\server\share"), or a device or verbatim prefix
// with the drive, device or share it names ("\\.\C:", "\\?\C:", "\\?\UNC\server\share"). The elements
// are joined with separator.
std::string CleanPathText(std::string_view path, char separator = kHostSeparator);
// The same on a path's own text, which on Windows need not be valid UTF-16.
std::filesystem::path CleanPath(const std::filesystem::path& path);

}  // namespace vardoutil
