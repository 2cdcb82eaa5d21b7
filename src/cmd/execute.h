// The root of the command tree: runs the command line and returns the process's exit status. No
// exception leaves it, and an interrupt ends the process only after removing what the run left unfinished.
#pragma once

namespace cmd {

int Execute(int argc, char** argv);

}  // namespace cmd
