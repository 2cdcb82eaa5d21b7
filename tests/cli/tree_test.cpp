// The real binary before any handler runs: help texts, command-line errors, their streams and statuses.
#include <gtest/gtest.h>

#include "testing/expected_help.h"
#include "tests/cli/harness.h"

namespace cli {
namespace {

using test_support::kBuildHelp;
using test_support::kBuildUsage;
using test_support::kCreateHelp;
using test_support::kCreateUsage;
using test_support::kRootHelp;
using test_support::kRootUsage;

// Checks complete command lines against the exact standard output, standard error and exit status
// they must give. The three small builders turn a help text or an error message into an expected
// Outcome, tables pair these with arguments, and runCommandLines runs each pair. Help belongs on
// standard output with status 0, errors on standard error with status 1.
Outcome help(const std::string& text) { return {text, "", 0}; }

// The message appears twice, around the hint. A message with a suggestion ends in a newline of its
// own, which leaves a blank line before the hint.
Outcome unknownCommand(const std::string& message) {
  return {"", "Error: " + message + "\nRun 'ostrel --help' for usage.\nError: " + message + "\n", 1};
}

// Here the usage text of the command that rejected the flag stands between the two copies of the
// message.
Outcome flagFailure(const std::string& message, const std::string& usage) {
  return {"", "Error: " + message + "\n" + usage + "\nError: " + message + "\n", 1};
}

struct CommandLineCase {
  std::vector<std::string> args;
  Outcome want;
};

// All cases of a table share one scratch directory. The trace names the arguments of a failing
// case, and EXPECT_EQ lets the later ones still run.
void runCommandLines(const std::vector<CommandLineCase>& cases) {
  ScratchDir dir;
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(Run(c.args, dir.Path()), c.want);
  }
}

// After the command word, -w takes no separate value, so the --help behind it in the last case
// still counts as a flag.
TEST(CliTreeTest, HelpGoesToStandardOutputWithStatusZero) {
  runCommandLines({
      {{}, help(kRootHelp)},
      {{"--help"}, help(kRootHelp)},
      {{"-h"}, help(kRootHelp)},
      {{"build", "--help"}, help(kBuildHelp)},
      {{"build", "-h"}, help(kBuildHelp)},
      {{"--help", "build"}, help(kBuildHelp)},
      // Before the command word, -h is no flag of the root's: it takes "build" as its value, and "--" ends
      // the search for a command.
      {{"-h", "build"}, help(kRootHelp)},
      {{"--", "build", "x"}, help(kRootHelp)},
      {{"create", "--help"}, help(kCreateHelp)},
      {{"create", "-h"}, help(kCreateHelp)},
      {{"create", "demo", "-w", "--help"}, help(kCreateHelp)},
  });
}

// Suggestions cover a difference in case (Build), swapped letters (biuld) and a bare prefix (c);
// foo is close to nothing and gets none.
TEST(CliTreeTest, UnknownCommandsFailOnStandardError) {
  runCommandLines({
      {{"help"}, unknownCommand("unknown command \"help\" for \"ostrel\"")},
      {{"help", "build"}, unknownCommand("unknown command \"help\" for \"ostrel\"")},
      {{"completion"}, unknownCommand("unknown command \"completion\" for \"ostrel\"")},
      {{"foo"}, unknownCommand("unknown command \"foo\" for \"ostrel\"")},
      // -w before the command word takes "create" as its value.
      {{"-w", "create", "myapp"}, unknownCommand("unknown command \"myapp\" for \"ostrel\"")},
      {{"Build"}, unknownCommand("unknown command \"Build\" for \"ostrel\"\n\nDid you mean this?\n\tbuild\n")},
      {{"biuld"}, unknownCommand("unknown command \"biuld\" for \"ostrel\"\n\nDid you mean this?\n\tbuild\n")},
      {{"c"}, unknownCommand("unknown command \"c\" for \"ostrel\"\n\nDid you mean this?\n\tcreate\n")},
  });
}

// The usage shown depends on how far parsing got: --version alone fails at the root, --foo after
// build fails in build.
TEST(CliTreeTest, FlagFailuresShowUsageOnStandardError) {
  runCommandLines({
      {{"build", "--foo"}, flagFailure("unknown flag: --foo", kBuildUsage)},
      {{"--version"}, flagFailure("unknown flag: --version", kRootUsage)},
      {{"build", "-d"}, flagFailure("flag needs an argument: 'd' in -d", kBuildUsage)},
      {{"create", "-x"}, flagFailure("unknown shorthand flag: 'x' in -x", kCreateUsage)},
      {{"build", "---d"}, flagFailure("bad flag syntax: ---d", kBuildUsage)},
      {{"create", "-w=maybe", "demo"},
       flagFailure("invalid argument \"maybe\" for \"-w, --without-ui\" flag: parsing \"maybe\": invalid syntax",
                   kCreateUsage)},
  });
}

}  // namespace
}  // namespace cli
