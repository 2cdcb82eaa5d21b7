// The reason text for an exception caught where a command ends.
#pragma once

#include <string>

namespace util {

// The reason to print for the exception being handled: the system's text for running out of memory
// ("cannot allocate memory") and for a system error, what the exception says otherwise. Call it only
// inside a catch block.
std::string CurrentExceptionReason();

}  // namespace util
