// File-system queries shared by the libraries.
#include "vardoutil/fs.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <cerrno>
#endif

namespace vardoutil {

bool IsFileExist(const std::filesystem::path& path) {
#ifdef _WIN32
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return status.type() != std::filesystem::file_type::not_found;
#else
  // stat itself, not std::filesystem::status: the latter also reports ENOTDIR as "not found", while only
  // ENOENT means the entry does not exist.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 || errno != ENOENT;
#endif
}

}  // namespace vardoutil
