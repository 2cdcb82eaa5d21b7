// The tree end to end in process: which command runs with which arguments and flags, help requests,
// command-line errors with their exact texts, and exit statuses.
#include "cmd/tree.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "cmd/root.h"
#include "testing/expected_help.h"

namespace cmd {
namespace {

// Runs whole command lines through the tree in process and checks what comes of each. runTree
// builds a tree with one recorder as both handlers, runs it on string streams and returns an
// Outcome: the status, both outputs and, if a handler ran, the Call it got. The table tests
// compare outcomes row by row, so a new case is usually just a new row.
struct Call {
  std::string command;
  std::vector<std::string> args;
  std::string directory;
  std::string templateName;
  bool withoutUi = false;
};

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::optional<Call> call;
};

// The recorder holds outcome and handlerSucceeds by reference, which works because the tree is
// built, run and destroyed within this call. A fresh tree each time keeps one command line's flags
// from reaching the next.
Outcome runTree(const std::vector<std::string>& args, bool handlerSucceeds = true) {
  Outcome outcome;
  auto record = [&](const Command& command, const std::vector<std::string>& positional) {
    // The same three flags are read whichever command ran; the rows expect an empty template for
    // build and an empty directory for create.
    outcome.call = Call{command.Name(), positional, command.TextFlag("directory"), command.TextFlag("template"),
                        command.BoolFlag("without-ui")};
    return handlerSucceeds;
  };
  auto root = NewRootCommand(record, record);
  std::ostringstream out;
  std::ostringstream err;
  outcome.status = cmd::Run(*root, args, out, err);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

using test_support::kBuildHelp;
using test_support::kBuildUsage;
using test_support::kCreateHelp;
using test_support::kCreateUsage;
using test_support::kRootHelp;
using test_support::kRootUsage;

// A value flag takes the rest of its word or, if the word ends there, the next word whatever it
// looks like: in "-d -- x" the "--" is the directory. A boolean flag takes a value only after "=",
// so "-w false app" sets it and passes "false" on. The last of repeated flags wins.
TEST(TreeTest, HandlerGetsPositionalArgumentsAndFlags) {
  struct Case {
    std::vector<std::string> args;
    Call want;
  };
  // Flags may come before the command name, and the search for it steps over their values: "-d src
  // build" runs build, not "src". In a group of short flags the first that needs a value takes all
  // that follows, so "-wtdocker" is -w plus the template "docker", while "-tw" is the template
  // "w".
  const std::vector<Case> cases = {
      {{"build"}, {"build", {}, ".", "", false}},
      {{"build", "proj", "more"}, {"build", {"proj", "more"}, ".", "", false}},
      {{"-d", "src", "build"}, {"build", {}, "src", "", false}},
      {{"--directory", "src", "build", "x"}, {"build", {"x"}, "src", "", false}},
      {{"--help=false", "build", "x"}, {"build", {"x"}, ".", "", false}},
      {{"build", "--directory=src"}, {"build", {}, "src", "", false}},
      {{"build", "-dsrc"}, {"build", {}, "src", "", false}},
      {{"build", "-d=src"}, {"build", {}, "src", "", false}},
      {{"build", "--directory="}, {"build", {}, "", "", false}},
      {{"build", "-d", "a", "x", "-d", "b"}, {"build", {"x"}, "b", "", false}},
      {{"build", "-d", "--", "x"}, {"build", {"x"}, "--", "", false}},
      {{"build", "--directory", "-x"}, {"build", {}, "-x", "", false}},
      {{"build", "--", "-x", "--", "-d"}, {"build", {"-x", "--", "-d"}, ".", "", false}},
      {{"build", "-", "a"}, {"build", {"-", "a"}, ".", "", false}},
      {{"build", ""}, {"build", {""}, ".", "", false}},
      {{"build", "--help=false"}, {"build", {}, ".", "", false}},
      {{"build", "build"}, {"build", {"build"}, ".", "", false}},
      {{"create", "app"}, {"create", {"app"}, "", "native", false}},
      {{"create", "-w=false", "app"}, {"create", {"app"}, "", "native", false}},
      {{"create", "-w", "false", "app"}, {"create", {"false", "app"}, "", "native", true}},
      {{"create", "--without-ui", "app"}, {"create", {"app"}, "", "native", true}},
      {{"create", "--without-ui=True", "-w=0", "app"}, {"create", {"app"}, "", "native", false}},
      {{"create", "app", "--template", "docker", "x"}, {"create", {"app", "x"}, "", "docker", false}},
      {{"create", "-wt", "docker", "app"}, {"create", {"app"}, "", "docker", true}},
      {{"create", "-wtdocker", "app"}, {"create", {"app"}, "", "docker", true}},
      {{"create", "-tw", "app"}, {"create", {"app"}, "", "w", false}},
      {{"create", "-ww", "app"}, {"create", {"app"}, "", "native", true}},
      {{"-t", "docker", "create", "app"}, {"create", {"app"}, "", "docker", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome got = runTree(c.args);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "");
    // The checks below read through the optional, so an empty one must end the test here.
    ASSERT_TRUE(got.call.has_value());
    EXPECT_EQ(got.call->command, c.want.command);
    EXPECT_EQ(got.call->args, c.want.args);
    EXPECT_EQ(got.call->directory, c.want.directory);
    EXPECT_EQ(got.call->templateName, c.want.templateName);
    EXPECT_EQ(got.call->withoutUi, c.want.withoutUi);
  }
}

// Flags are read from left to right and a help flag ends the reading: "build -h --no-such-flag"
// prints help although the second flag doesn't exist.
TEST(TreeTest, HelpRequestsPrintHelpAndSkipTheHandler) {
  struct Case {
    std::vector<std::string> args;
    // Bound by reference, so a row must name a string object that outlives the table; a literal
    // would leave it dangling.
    const std::string& want;
  };
  // "--help" takes no value from the next word, so "--help build" still finds build. After "--" no
  // command is looked for, so "-- build" gives the root's help.
  const std::vector<Case> cases = {
      {{}, kRootHelp},
      {{"--help"}, kRootHelp},
      {{"-h"}, kRootHelp},
      {{"--", "build"}, kRootHelp},
      {{"-"}, kRootHelp},
      {{"build", "--help"}, kBuildHelp},
      {{"build", "-h"}, kBuildHelp},
      {{"--help", "build"}, kBuildHelp},
      {{"build", "-h", "--no-such-flag"}, kBuildHelp},
      {{"build", "-d", "x", "--help=1"}, kBuildHelp},
      {{"create", "app", "--help"}, kCreateHelp},
      {{"create", "-h"}, kCreateHelp},
      {{"create", "-wh", "app"}, kCreateHelp},
      {{"create", "-h=nonsense"}, kCreateHelp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome got = runTree(c.args);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, c.want);
    EXPECT_EQ(got.err, "");
    EXPECT_FALSE(got.call.has_value());
  }
}

// The message comes twice with the hint in between. One with suggestions ends in its own newline,
// so an empty line follows each copy.
std::string unknownCommand(const std::string& message) {
  return "Error: " + message + "\nRun 'ostrel --help' for usage.\nError: " + message + "\n";
}

std::string flagFailure(const std::string& message, const std::string& usage) {
  return "Error: " + message + "\n" + usage + "\nError: " + message + "\n";
}

// Suggestions ignore case and accept a prefix or a near miss: "CREA" leads to create, "biuld" to
// build. The empty name is a prefix of both commands, so both are listed.
TEST(TreeTest, UnknownCommandsFailWithSuggestions) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // The first word that is neither a flag nor a flag's value must be a command: "-d . foo build"
  // fails on "foo" and never gets to "build".
  const std::vector<Case> cases = {
      {{"help"}, unknownCommand("unknown command \"help\" for \"ostrel\"")},
      {{"help", "build"}, unknownCommand("unknown command \"help\" for \"ostrel\"")},
      {{"completion"}, unknownCommand("unknown command \"completion\" for \"ostrel\"")},
      {{"xyz"}, unknownCommand("unknown command \"xyz\" for \"ostrel\"")},
      {{"Build"}, unknownCommand("unknown command \"Build\" for \"ostrel\"\n\nDid you mean this?\n\tbuild\n")},
      {{"biuld"}, unknownCommand("unknown command \"biuld\" for \"ostrel\"\n\nDid you mean this?\n\tbuild\n")},
      {{"c"}, unknownCommand("unknown command \"c\" for \"ostrel\"\n\nDid you mean this?\n\tcreate\n")},
      {{"CREA"}, unknownCommand("unknown command \"CREA\" for \"ostrel\"\n\nDid you mean this?\n\tcreate\n")},
      {{"-d", ".", "foo", "build"}, unknownCommand("unknown command \"foo\" for \"ostrel\"")},
      {{""}, unknownCommand("unknown command \"\" for \"ostrel\"\n\nDid you mean this?\n\tbuild\n\tcreate\n")},
      {{"tab\there"}, unknownCommand("unknown command \"tab\\there\" for \"ostrel\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome got = runTree(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.want);
    EXPECT_FALSE(got.call.has_value());
  }
}

// The usage belongs to the command chosen before its flags are parsed. In "-d build" the word
// "build" is stepped over as the value of -d, so the root is left to run, and it has no -d.
TEST(TreeTest, FlagFailuresShowTheCommandsUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    const std::string& usage;
  };
  // In a group the message quotes only what is still unparsed: "-wxy" accepts -w, then reports 'x'
  // in -xy. The bytes \xc3\xa9 are one UTF-8 character and must be reported whole. In "--foo -h"
  // the bad flag comes first, so the error wins over help.
  const std::vector<Case> cases = {
      {{"build", "--foo"}, "unknown flag: --foo", kBuildUsage},
      {{"build", "--foo=bar"}, "unknown flag: --foo", kBuildUsage},
      {{"--version"}, "unknown flag: --version", kRootUsage},
      {{"-d", "build"}, "unknown shorthand flag: 'd' in -d", kRootUsage},
      {{"build", "-x"}, "unknown shorthand flag: 'x' in -x", kBuildUsage},
      {{"create", "-wxy"}, "unknown shorthand flag: 'x' in -xy", kCreateUsage},
      {{"build", "-\xc3\xa9"}, "unknown shorthand flag: '\xc3\xa9' in -\xc3\xa9", kBuildUsage},
      {{"build", "--directory"}, "flag needs an argument: --directory", kBuildUsage},
      {{"build", "-d"}, "flag needs an argument: 'd' in -d", kBuildUsage},
      {{"create", "app", "-wt"}, "flag needs an argument: 't' in -t", kCreateUsage},
      {{"build", "---d"}, "bad flag syntax: ---d", kBuildUsage},
      {{"build", "--=x"}, "bad flag syntax: --=x", kBuildUsage},
      {{"create", "--without-ui=yes"},
       "invalid argument \"yes\" for \"-w, --without-ui\" flag: parsing \"yes\": invalid syntax", kCreateUsage},
      {{"create", "-w="}, "invalid argument \"\" for \"-w, --without-ui\" flag: parsing \"\": invalid syntax",
       kCreateUsage},
      {{"build", "--help=maybe"}, "invalid argument \"maybe\" for \"--help\" flag: parsing \"maybe\": invalid syntax",
       kBuildUsage},
      {{"build", "--foo", "-h"}, "unknown flag: --foo", kBuildUsage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome got = runTree(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, flagFailure(c.message, c.usage));
    EXPECT_FALSE(got.call.has_value());
  }
}

TEST(TreeTest, HandlerFailureEndsWithStatusOneAndNoErrorLine) {
  // Run turns the handler's false into status 1 but adds no text, so any explanation must come
  // from the handler itself.
  const Outcome got = runTree({"build", "x"}, false);
  EXPECT_TRUE(got.call.has_value());
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "");
}

TEST(TreeTest, HandlerPrintsHelpOnTheTreesOutput) {
  auto printHelp = [](const Command& command, const std::vector<std::string>&) {
    command.PrintHelp();
    return true;
  };
  auto root = NewRootCommand(printHelp, printHelp);
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(cmd::Run(*root, {"create"}, out, err), 0);
  EXPECT_EQ(out.str(), kCreateHelp);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace cmd
