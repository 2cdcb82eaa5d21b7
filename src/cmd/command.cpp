// Placeholder until the command tree lands.
#include "cmd/command.h"

namespace cmd {

std::string Command::TextFlag(std::string_view) const { return {}; }
bool Command::BoolFlag(std::string_view) const { return false; }
void Command::PrintHelp() const {}

}  // namespace cmd
