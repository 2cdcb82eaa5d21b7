// The root of the command tree: runs the command line and returns the process's exit status.
#pragma once

namespace cmd {

int Execute(int argc, char** argv);

}  // namespace cmd
