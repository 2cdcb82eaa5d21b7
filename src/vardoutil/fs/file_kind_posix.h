// What the type bits of a POSIX status say an entry is.
#pragma once

#include <sys/types.h>

#include "vardoutil/fs/path_status.h"

namespace vardoutil {

FileKind KindOfMode(mode_t mode);

}  // namespace vardoutil
