// The build command: checks a project directory and packs it into <appname>.ozb.
#pragma once

#include <string>
#include <vector>

#include "cmd/command.h"

namespace cmd::build {

// Reports every outcome on standard output; returns whether the package was written (or help shown).
bool run(const Command& command, const std::vector<std::string>& args);

}  // namespace cmd::build
