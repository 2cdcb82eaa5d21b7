// The refusal to run when started from the Windows desktop shell, seen through a parent of that name.
#include <gtest/gtest.h>

#include "tests/cli/harness.h"

namespace cli {
namespace {

TEST(ShellGuardTest, ParentNamedExplorerGetsTheNoticeBeforeAnyArgumentIsRead) {
  const Outcome got = RunProgram(HostPath(OSTREL_SHELL_LAUNCHER), {BinaryPath(), "--help"});
  EXPECT_EQ(got, (Outcome{"", "This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n", 1}));
}

TEST(ShellGuardTest, ParentWithAnotherNameLetsTheCommandRun) {
  const Outcome direct = cli::Run({"--help"});
  ASSERT_EQ(direct.status, 0);
  EXPECT_EQ(RunProgram(HostPath(OSTREL_CONSOLE_LAUNCHER), {BinaryPath(), "--help"}), direct);
}

}  // namespace
}  // namespace cli
