// Private, uniquely named temporary directories.
#pragma once

#include <string_view>

#include "util/error.h"
#include "vardoutil/cleanup/remove_on_exit.h"

namespace vardoutil {

// Creates a new private directory in the system's temporary directory whose name is prefix followed by a
// random number; it goes, with everything in it, when the owner returned goes out of scope.
util::Result<RemoveOnExit> MakeTempDir(std::string_view prefix);

}  // namespace vardoutil
