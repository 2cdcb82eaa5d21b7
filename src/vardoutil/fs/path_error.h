// The one form of a failed file-system call: "<operation> <path>: <system reason>".
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "util/error.h"

namespace vardoutil {

// Messages give the reason in lower case ("no such file or directory"), so that one reason reads the same
// whichever command or library meets it. The manifest's file messages give it as the system words it
// ("Is a directory"), as they were first recorded.
enum class ReasonCase { kLower, kAsGiven };

// The system's reason for a failure: one line, without the closing full stop some systems add; "unknown
// error" where the call set no error number.
std::string ReasonOf(const std::error_code& error, ReasonCase reasonCase = ReasonCase::kLower);

// "<operation> <subject>: <reason>", subject being what the call was about, as text; of kind
// util::ErrorKind::kNotFound when the reason is that no entry is there.
util::Error OperationError(std::string_view operation, std::string_view subject, const std::error_code& error,
                           ReasonCase reasonCase = ReasonCase::kLower);

// The same about one path, or about two ("rename <from> <to>: <reason>").
util::Error PathError(std::string_view operation, const std::filesystem::path& path, const std::error_code& error,
                      ReasonCase reasonCase = ReasonCase::kLower);
util::Error PathError(std::string_view operation, const std::filesystem::path& from, const std::filesystem::path& to,
                      const std::error_code& error, ReasonCase reasonCase = ReasonCase::kLower);

// An error number of the C library as an error code.
inline std::error_code ErrnoCode(int number) { return {number, std::generic_category()}; }

}  // namespace vardoutil
