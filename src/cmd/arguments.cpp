// The command line's words from main's argv.
#include "cmd/arguments.h"

namespace cmd {

std::vector<std::string> Arguments(int argc, char** argv) {
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace cmd
