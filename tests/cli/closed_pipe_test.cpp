// Output streams whose reader has gone, as after `ostrel build | head -1`: the run still makes what it
// makes, removes what it has not finished, and ends with status 1 when its output was lost, saying so
// on standard error while that has a reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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
      {"build, output", {"build", project_.string()}, GoneReader::kOutput, {"", writeError, 1}, "demo.ozb"},
      {"build, both", {"build", project_.string()}, GoneReader::kBoth, {"", "", 1}, "demo.ozb"},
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
    }
    EXPECT_TRUE(tmpIsEmpty());
  }
  EXPECT_EQ(ReadFile(dir_.Path() / "work1" / "demo.ozb").substr(0, 2), "\x1f\x8b");
}

}  // namespace
}  // namespace cli
