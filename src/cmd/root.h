// The ostrel command tree: the root with its version text, and the build and create commands.
#pragma once

#include <memory>

#include "cmd/command.h"
#include "cmd/version.h"

namespace cmd {

// The whole tree, with the given handlers for build and create (tests put in their own).
std::unique_ptr<Command> NewRootCommand(Handler build, Handler create);

}  // namespace cmd
