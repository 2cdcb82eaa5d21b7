// Absolute paths on POSIX hosts: the working directory in front of a relative path.
#include "vardoutil/fs/absolute_path.h"

#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {

util::Result<std::filesystem::path> AbsolutePath(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return util::Fail(PathError("abs", path, error));
  return CleanPath(absolute);
}

}  // namespace vardoutil
