// The platform-neutral half of the end-to-end harness: outcomes and the binary's location.
#include "tests/cli/harness.h"

#include <gtest/gtest.h>


namespace cli {
namespace fs = std::filesystem;

void PrintTo(const Outcome& outcome, std::ostream* os) {
  *os << "{status " << outcome.status << ", out " << testing::PrintToString(outcome.out) << ", err "
      << testing::PrintToString(outcome.err) << "}";
}

Outcome Run(const std::vector<std::string>& args, const fs::path& workingDirectory) {
  return RunProgram(BinaryPath(), args, workingDirectory);
}

std::string BinaryPath() { return HostPath(OSTREL_BINARY); }

}  // namespace cli
