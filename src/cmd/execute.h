// The root of the command tree: runs the command line and returns the process's exit status. No
// exception leaves it, and an interrupt ends the process only after removing what the run left unfinished.
#pragma once

#include <string>
#include <vector>

namespace cmd {

// args: the command line's words after the program's name, in UTF-8.
int Execute(const std::vector<std::string>& args);

}  // namespace cmd
