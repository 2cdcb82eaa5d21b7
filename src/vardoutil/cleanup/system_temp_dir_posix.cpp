// The system's temporary directory on POSIX hosts.
#include "vardoutil/cleanup/system_temp_dir.h"

#include <cstdlib>
#include <system_error>

#include "util/text.h"

namespace vardoutil {

util::Result<std::filesystem::path> SystemTempDir() {
  // The variables the C++ library reads, in its order. An empty one counts as unset, as it does for every
  // other program; the library would take it for a path and fail on it.
  std::filesystem::path temp = "/tmp";
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      temp = value;
      break;
    }
  }
  std::error_code error;
  const bool directory = std::filesystem::is_directory(temp, error);
  if (error) return util::Fail(util::ReasonText(error.message()));
  if (!directory) return util::Fail(util::ReasonText(std::make_error_code(std::errc::not_a_directory).message()));
  return temp;
}

}  // namespace vardoutil
