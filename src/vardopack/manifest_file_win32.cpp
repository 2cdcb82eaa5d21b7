// OpenFile on Windows, through the wide-character API so that any file name opens.
#include <stdio.h>

#include <string>

#include "vardopack/manifest_file.h"

namespace vardopack {

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wideMode.c_str());
}

}  // namespace vardopack
