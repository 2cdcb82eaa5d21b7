// The real binary before any handler runs: help texts, command-line errors, their streams and statuses.
#include <gtest/gtest.h>

#include "tests/cli/harness.h"

namespace cli {
namespace {

const std::string kRootUsage =
    "Usage:\n"
    "  ostrel [command]\n"
    "\n"
    "Available Commands:\n"
    "  build       Build ozb file\n"
    "  create      Create an app project\n"
    "\n"
    "Use \"ostrel [command] --help\" for more information about a command.\n";
const std::string kBuildUsage =
    "Usage:\n"
    "  ostrel build [flags]\n"
    "\n"
    "Flags:\n"
    "  -d, --directory string   Directory of the application source, defaults to current directory "
    "(default \".\")\n";
const std::string kCreateUsage =
    "Usage:\n"
    "  ostrel create [appname] [flags]\n"
    "\n"
    "Flags:\n"
    "  -t, --template string   application type, native or docker (default \"native\")\n"
    "  -w, --without-ui        application which has no browser ui config (default false)\n";
const std::string kRootHelp =
    "Command-line utility for creating and packing application for Orvix.\nVersion 1.2.3\n\n" + kRootUsage;
const std::string kBuildHelp =
    "Build command (ostrel build) will package the application source into an ozb file.\n\n" + kBuildUsage;
const std::string kCreateHelp = "Create command (ostrel create) will create an application directory\n\n" + kCreateUsage;

Outcome help(const std::string& text) { return {text, "", 0}; }

Outcome unknownCommand(const std::string& message) {
  return {"", "Error: " + message + "\nRun 'ostrel --help' for usage.\nError: " + message + "\n", 1};
}

Outcome flagFailure(const std::string& message, const std::string& usage) {
  return {"", "Error: " + message + "\n" + usage + "\nError: " + message + "\n", 1};
}

struct Case {
  std::vector<std::string> args;
  Outcome want;
};

void runCases(const std::vector<Case>& cases) {
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(Run(c.args, dir.Path()), c.want);
  }
}

TEST(CliTreeTest, HelpGoesToStandardOutputWithStatusZero) {
  runCases({
      {{}, help(kRootHelp)},
      {{"--help"}, help(kRootHelp)},
      {{"-h"}, help(kRootHelp)},
      {{"build", "--help"}, help(kBuildHelp)},
      {{"build", "-h"}, help(kBuildHelp)},
      {{"--help", "build"}, help(kBuildHelp)},
      {{"create", "--help"}, help(kCreateHelp)},
      {{"create", "-h"}, help(kCreateHelp)},
      {{"create", "demo", "-w", "--help"}, help(kCreateHelp)},
  });
}

TEST(CliTreeTest, UnknownCommandsFailOnStandardError) {
  runCases({
      {{"help"}, unknownCommand("unknown command \"help\" for \"ostrel\"")},
      {{"help", "build"}, unknownCommand("unknown command \"help\" for \"ostrel\"")},
      {{"completion"}, unknownCommand("unknown command \"completion\" for \"ostrel\"")},
      {{"foo"}, unknownCommand("unknown command \"foo\" for \"ostrel\"")},
      {{"Build"}, unknownCommand("unknown command \"Build\" for \"ostrel\"\n\nDid you mean this?\n\tbuild\n")},
      {{"biuld"}, unknownCommand("unknown command \"biuld\" for \"ostrel\"\n\nDid you mean this?\n\tbuild\n")},
      {{"c"}, unknownCommand("unknown command \"c\" for \"ostrel\"\n\nDid you mean this?\n\tcreate\n")},
  });
}

TEST(CliTreeTest, FlagFailuresShowUsageOnStandardError) {
  runCases({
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
