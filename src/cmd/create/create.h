// The create command: scaffolds a new project from a built-in sample.
#pragma once

#include <string>
#include <vector>

#include "cmd/command.h"

namespace cmd::create {

// Reports every outcome on standard output; returns whether the project was created (or help shown).
bool run(const Command& command, const std::vector<std::string>& args);

}  // namespace cmd::create
