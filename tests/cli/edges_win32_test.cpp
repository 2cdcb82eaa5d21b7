// The Windows program's edges: a command line that no UTF-8 text can spell, and a standard output that
// takes no writes.
#include <gtest/gtest.h>

#include "tests/cli/harness.h"

namespace cli {
namespace {

TEST(WindowsEdgesTest, ALoneSurrogateArrivesAsTheReplacementCharacter) {
  ScratchDir dir;
  // U+FFFD takes three bytes: "a", the replacement and "b" pass the length rule, then fail the pattern.
  const std::wstring name = {L'a', static_cast<wchar_t>(0xD800), L'b'};
  const std::string shown = "a\xef\xbf\xbd" "b";
  EXPECT_EQ(RunWide({L"create", name}, dir.Path()),
            (Outcome{"Create application name " + shown + " error : appname ilegal,app name (" + shown +
                         ") must be a valid name\n",
                     "", 1}));
}

TEST(WindowsEdgesTest, OutputThatCannotBeWrittenFailsOnceTheWorkIsDone) {
  ScratchDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"create", "demo"}}) {
    SCOPED_TRACE(args.back());
    const Outcome outcome = RunWithUnwritableOutput(args, dir.Path());
    EXPECT_EQ(outcome.status, 1);
    // The reason is the system's own text, in the user's language; only its presence is ours.
    EXPECT_TRUE(outcome.err.starts_with("ostrel: write error: ")) << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with("\n")) << outcome.err;
    EXPECT_GT(outcome.err.size(), std::string("ostrel: write error: \n").size()) << outcome.err;
  }
  // The work is done all the same.
  EXPECT_EQ(ReadFile(dir.Path() / "demo" / "manifest").substr(0, 7), "appname");
}

}  // namespace
}  // namespace cli
