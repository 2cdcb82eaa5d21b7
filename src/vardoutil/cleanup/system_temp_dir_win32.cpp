// The system's temporary directory on Windows: the one GetTempPathW names, through the C++ library.
#include "vardoutil/cleanup/system_temp_dir.h"

#include <system_error>

#include "util/text.h"

namespace vardoutil {

util::Result<std::filesystem::path> SystemTempDir() {
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return util::Fail(util::ReasonText(error.message()));
  return temp;
}

}  // namespace vardoutil
