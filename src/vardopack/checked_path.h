// A path the project checks look at, so that the build can lay out exactly that much of the project for
// them before they run.
#pragma once

#include <string>

namespace vardopack {

struct CheckedPath {
  std::string path;   // below the project's top, "/"-separated
  bool read = false;  // its contents are read; otherwise only whether it is there, and what it is
};

}  // namespace vardopack
