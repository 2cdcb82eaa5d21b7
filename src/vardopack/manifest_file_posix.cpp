// OpenFile on POSIX hosts, where paths are bytes.
#include "vardopack/manifest_file.h"

namespace vardopack {

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace vardopack
