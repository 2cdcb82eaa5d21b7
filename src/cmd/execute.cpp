// Placeholder until the command tree lands.
#include "cmd/execute.h"

namespace cmd {

int Execute(int, char**) { return 0; }

}  // namespace cmd
