// The longest name a directory takes, on Windows: NTFS, ReFS, exFAT and FAT's long names all hold 255
// UTF-16 units.
#include "vardoutil/cleanup/temp_beside.h"

namespace vardoutil {

std::size_t NameLimitIn(const std::filesystem::path&) { return 255; }

}  // namespace vardoutil
