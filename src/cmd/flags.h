// The flag parser: stores flag values into a command and returns what remains.
#pragma once

#include <string>
#include <vector>

#include "cmd/command.h"
#include "util/error.h"

namespace cmd {

struct ParsedArgs {
  std::vector<std::string> positional;  // in the order given, "--" removed
  bool helpRequested = false;           // "-h" (when undefined) or a true "help" flag
};

// Accepts "--name value", "--name=value", "-x value", "-xvalue", "-x=value", joined one-letter flags, and
// booleans that take a value only after "="; "--" ends the flags and a lone "-" is positional.
util::Result<ParsedArgs> ParseFlags(Command& command, const std::vector<std::string>& args);

// The accepted spellings of true and false; anything else fails with the reason shown to the user.
util::Result<bool> ParseBool(std::string_view text);

}  // namespace cmd
