// Hosts without a desktop shell that starts console programs: the guard has nothing to look at.
#include "cmd/shell_guard.h"

namespace cmd {

std::optional<std::string> ParentProcessName() { return std::nullopt; }

}  // namespace cmd
