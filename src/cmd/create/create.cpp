// Placeholder handler until the command's work lands.
#include "cmd/create/create.h"

namespace cmd::create {

bool run(const Command&, const std::vector<std::string>&) { return true; }

}  // namespace cmd::create
