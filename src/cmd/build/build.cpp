// Placeholder handler until the command's work lands.
#include "cmd/build/build.h"

namespace cmd::build {

bool run(const Command&, const std::vector<std::string>&) { return true; }

}  // namespace cmd::build
