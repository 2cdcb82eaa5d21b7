// The form in which the Windows file-system layer hands a path to the system, and its words for failures.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "util/error.h"

namespace vardoutil {

// Every path in the "\\?\" form ("\\?\UNC\" for a share), which the system takes as it is: at any length,
// and without reading a name such as "NUL.txt", "aux.txt" or "trail " as a device or trimming it, so that
// every name a listing gives can be opened. Since that form turns the system's own cleaning off, the path
// is made absolute (see FullPathName) and lexically clean (CleanPath) first; what follows its prefix is
// taken name for name.
std::wstring LongPath(const std::filesystem::path& path);

// What the system makes of text as a path (GetFullPathNameW): absolute, with its own cleaning, which also
// trims trailing dots and spaces from names. Fails with "abs <text>: <reason>".
util::Result<std::wstring> FullPathName(const std::wstring& text);

// Once an interrupt is ending the run (util/interrupted.h), the layer takes on no new work: opening,
// reading, writing, listing, making and renaming fail with "<operation> <subject>: interrupted", so that
// the run unwinds, closing the files it holds (which Windows will not remove while they are open), and
// the owners of what it made remove it. Removing is never refused. Success otherwise.
util::Result<> RefuseIfInterrupted(std::string_view operation, const std::filesystem::path& path);
util::Result<> RefuseIfInterrupted(std::string_view operation, const std::string& subject);

// Whether a system error code says the path, or a directory on its way, does not exist.
bool IsMissingError(unsigned long error);

// A system error code in the C runtime's words ("no such file or directory") for the commonest failures,
// as calls that went through the C runtime reported them; SystemError's for the rest.
std::error_code RuntimeError(unsigned long error);

// A system error code in the system's own words, but another program's hold on the file in the layer's
// (SharingError: "used by another process").
std::error_code SystemError(unsigned long error);

// The reason for a failed call of the C runtime: its error number, but SharingError where the system's
// error read right after the call (systemError) says that another program holds the file.
std::error_code RuntimeCallError(int error, unsigned long systemError);

// The calling thread's last system error, through SystemError.
std::error_code LastError();

// The same through RuntimeError.
std::error_code LastRuntimeError();

}  // namespace vardoutil
