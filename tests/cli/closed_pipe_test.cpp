// Output streams whose reader has gone, as after `ostrel build | head -1`, or that were never open: the
// run removes what it has not finished and ends with status 1 when its output was lost, saying so on
// standard error while that has a reader. A build that ends so leaves the previous package as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <system_error>
#endif

#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// The system's reason for a write into a pipe that nobody reads any more.
std::string brokenPipe() {
#ifdef _WIN32
  return std::system_category().message(ERROR_NO_DATA);
#else
  return "Broken pipe";
#endif
}

class ReaderGoneTest : public SampleProjectTest {};

TEST_F(ReaderGoneTest, TheRunEndsAsDocumentedAndLeavesNothingUnfinished) {
  const std::string writeError = "ostrel: write error: " + brokenPipe() + "\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    GoneReader gone;
    Outcome want;
    const char* made;  // in the working directory, when the run makes something
  } const cases[] = {
      {"build, output", {"build", project_.string()}, GoneReader::kOutput, {"", writeError, 1}, nullptr},
      {"build, both", {"build", project_.string()}, GoneReader::kBoth, {"", "", 1}, nullptr},
      {"build, error", {"build", project_.string()}, GoneReader::kError, {kSuccess, "", 0}, "demo.ozb"},
      {"create, output", {"create", "myapp"}, GoneReader::kOutput, {"", writeError, 1}, "myapp/manifest"},
      {"create, both", {"create", "myapp"}, GoneReader::kBoth, {"", "", 1}, "myapp/manifest"},
      {"command-line error, error", {"biuld"}, GoneReader::kError, {"", "", 1}, nullptr},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path work = dir_.Path() / ("work" + std::to_string(++run));
    fs::create_directories(work);
    EXPECT_EQ(RunWithReaderGone(c.gone, c.args, work, tmp_), c.want);
    if (c.made) {
      EXPECT_TRUE(fs::is_regular_file(work / c.made));
    } else {
      EXPECT_TRUE(fs::is_empty(work));
    }
    EXPECT_TRUE(tmpIsEmpty());
  }
  EXPECT_EQ(ReadFile(dir_.Path() / "work3" / "demo.ozb").substr(0, 2), "\x1f\x8b");
}

#ifndef _WIN32
// A standard output closed by whoever started the program: nothing printed may land in a file the build
// opens, and the previous package stays whole.
TEST_F(ReaderGoneTest, AClosedOutputLeavesThePreviousPackage) {
  ASSERT_EQ(cli::Run({"build", project_.string()}, work_).status, 0);
  const std::string previous = ReadFile(work_ / "demo.ozb");
  WriteTree(project_, {{"app/more", "a file the previous package lacks"}});
  const std::string env = "TMPDIR=" + tmp_.string();
  for (const char* redirect : {">&-", ">&- 2>&-", "<&- >&-"}) {
    SCOPED_TRACE(redirect);
    const Outcome closed = RunProgram("/bin/sh", {"-c", std::string("exec \"$@\" ") + redirect, "sh", "/usr/bin/env",
                                                  env, BinaryPath(), "build", project_.string()},
                                      work_);
    const bool stderrOpen = std::string_view(redirect).find("2>&-") == std::string_view::npos;
    EXPECT_EQ(closed, (Outcome{"", stderrOpen ? "ostrel: write error: Bad file descriptor\n" : "", 1}));
    EXPECT_EQ(ReadFile(work_ / "demo.ozb"), previous);
    EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 1);
    EXPECT_TRUE(tmpIsEmpty());
  }
}
#endif

}  // namespace
}  // namespace cli
