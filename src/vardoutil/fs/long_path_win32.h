// The form in which the Windows file-system layer hands a path to the system, and its words for failures.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace vardoutil {

// An absolute path of 248 characters or more (the point where creating a directory hits the 260-character
// limit) in the "\\?\" form, which the system takes at any length; it is made lexically normal and "\"-
// separated first, since that form turns the system's own cleaning off. Shorter and relative paths stay as
// they are, on the road every other program takes.
std::wstring LongPath(const std::filesystem::path& path);

// Whether a system error code says the path, or a directory on its way, does not exist.
bool IsMissingError(unsigned long error);

// A system error code in the C runtime's words ("no such file or directory") for the commonest failures,
// as calls that went through the C runtime reported them; the system's own words for the rest.
std::error_code RuntimeError(unsigned long error);

// The calling thread's last system error.
std::error_code LastError();

// The same through RuntimeError.
std::error_code LastRuntimeError();

}  // namespace vardoutil
