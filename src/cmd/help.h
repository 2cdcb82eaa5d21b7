// The generated help and usage texts of a command.
#pragma once

#include <string>

#include "cmd/command.h"

namespace cmd {

// The description block followed by the usage text: what --help prints.
std::string HelpText(const Command& command);
// "Usage:" and everything after it: what a flag failure shows.
std::string UsageText(const Command& command);

}  // namespace cmd
