// Failure messages of file-system calls.
#include "vardoutil/fs/path_error.h"

#include "util/format.h"
#include "util/text.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {

// Builds failure messages in layers: both PathError forms turn their paths into text and pass it
// to OperationError, which adds the reason from ReasonOf and sets the error's kind. An error code
// of zero gives "unknown error" instead of a text that would speak of success.
std::string ReasonOf(const std::error_code& error, ReasonCase reasonCase) {
  std::string reason = error ? error.message() : "unknown error";
  // Windows texts end in ".\r\n" or "."; a message here is one line.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
    // "Access is denied.\r\n" loses three characters here and becomes "Access is denied".
    reason.pop_back();
  }
  return reasonCase == ReasonCase::kLower ? util::ReasonText(std::move(reason)) : reason;
}

util::Error OperationError(std::string_view operation, std::string_view subject, const std::error_code& error,
                           ReasonCase reasonCase) {
  // Comparing with std::errc matches by meaning, so a system-category code that maps to this
  // condition counts as well as ENOENT.
  const util::ErrorKind kind =
      error == std::errc::no_such_file_or_directory ? util::ErrorKind::kNotFound : util::ErrorKind::kGeneral;
  return util::Error(util::Format("%s %s: %s", operation, subject, ReasonOf(error, reasonCase)), kind);
}

util::Error PathError(std::string_view operation, const std::filesystem::path& path, const std::error_code& error,
                      ReasonCase reasonCase) {
  return OperationError(operation, PathText(path), error, reasonCase);
}

util::Error PathError(std::string_view operation, const std::filesystem::path& from, const std::filesystem::path& to,
                      const std::error_code& error, ReasonCase reasonCase) {
  return OperationError(operation, PathText(from) + " " + PathText(to), error, reasonCase);
}

}  // namespace vardoutil
