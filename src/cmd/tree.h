// Running a command line through the tree: selection, flags, help, errors and the exit status.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cmd/command.h"

namespace cmd {

// Runs the command line (without the program name) with help on `out` and command-line errors on `err`;
// returns the process's exit status: 0 after help or a successful handler, 1 otherwise.
int Run(Command& root, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cmd
