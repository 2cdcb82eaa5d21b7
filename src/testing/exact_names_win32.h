// Names made exactly as given under wine, whose own calls look names up ignoring case: a tree can then
// hold names that differ only in case, as a case-sensitive folder on Windows does.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// Where path lies on the Linux side of wine's drives; empty where the system is not wine.
std::string UnixName(const std::filesystem::path& path);

// The same directory in the "\\?\unix" form, through which a name is made and opened exactly as written;
// empty where the system is not wine.
std::filesystem::path ExactlyNamed(const std::filesystem::path& directory);

// Writes a new file at path, which must not exist under that exact name (a name that differs only in
// case does not count when path is in the exact form).
void WriteExactly(const std::filesystem::path& path, std::string_view contents);

}  // namespace test_support
