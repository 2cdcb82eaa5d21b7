// Layout rules of the generated help that the ostrel tree alone does not exercise.
#include "cmd/help.h"

#include <gtest/gtest.h>

namespace cmd {
namespace {

bool noop(const Command&, const std::vector<std::string>&) { return true; }

TEST(HelpTest, LayoutFollowsTheTreesShape) {
  Command root("tool", "", "Tool.  \n\n");
  Command& wide = root.AddCommand(std::make_unique<Command>("a-very-long-name <x>", "Long one", "", noop));
  root.AddCommand(std::make_unique<Command>("zeta", "Last", "", noop));
  root.AddCommand(std::make_unique<Command>("hidden-group", "Not runnable", ""));  // no handler, no children
  wide.AddBoolFlag("verbose", 'v', "talk more");
  wide.AddBoolFlag("quiet", 0, "talk less");
  wide.AddTextFlag("out", 'o', "", "where to write");
  wide.FindFlag("quiet")->defaultValue = "true";

  EXPECT_EQ(HelpText(root),
            "Tool.\n"
            "\n"
            "Usage:\n"
            "  tool [command]\n"
            "\n"
            "Available Commands:\n"
            "  a-very-long-name Long one\n"
            "  zeta             Last\n"
            "\n"
            "Use \"tool [command] --help\" for more information about a command.\n");
  // Short text stands in for a missing long text; flags sort by long name; a text flag with an empty
  // default and a false boolean add no default note.
  EXPECT_EQ(HelpText(wide),
            "Long one\n"
            "\n"
            "Usage:\n"
            "  tool a-very-long-name <x> [flags]\n"
            "\n"
            "Flags:\n"
            "  -o, --out string   where to write\n"
            "      --quiet        talk less (default true)\n"
            "  -v, --verbose      talk more\n");
}

TEST(HelpTest, UseLineKeepsItsOwnFlagsMarker) {
  Command root("tool", "", "Tool.");
  Command& run = root.AddCommand(std::make_unique<Command>("run [flags] file", "Run", "Runs.", noop));
  run.AddBoolFlag("fast", 'f', "go fast");
  EXPECT_EQ(UsageText(run),
            "Usage:\n"
            "  tool run [flags] file\n"
            "\n"
            "Flags:\n"
            "  -f, --fast   go fast\n");
}

}  // namespace
}  // namespace cmd
