// Where the build makes its staging directory and under which name: the temporary directory the
// environment names (an empty variable counts as unset), and a name nobody else holds, whatever others
// have made there ahead of the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

std::int64_t nowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

class StagingTest : public SampleProjectTest {
 protected:
  // ostrel build with the environment given, and with no other variable that names a temporary directory.
  Outcome build(const std::vector<std::string>& environment) {
    std::vector<std::string> args = {"-u", "TMPDIR", "-u", "TMP", "-u", "TEMP", "-u", "TEMPDIR"};
    args.insert(args.end(), environment.begin(), environment.end());
    args.insert(args.end(), {BinaryPath(), "build", project_.string()});
    return RunProgram("/usr/bin/env", args, work_);
  }

  // Builds a project whose resource file is broken, so that the failure names the staging directory, and
  // returns that directory, or an empty path when the line does not have the expected form.
  fs::path stagingOfFailedBuild(const std::vector<std::string>& environment) {
    WriteTree(project_, {{"config/resource", "{"}});
    const Outcome outcome = build(environment);
    WriteTree(project_, kProject);
    static const std::regex kLine(
        "Verifying files\\.\\.\\.\nPacking failed\\. Resource file config/resource is invalid, parse resource "
        "file (.+)/config/resource failed: [^\n]+\n");
    std::smatch match;
    EXPECT_TRUE(std::regex_match(outcome.out, match, kLine)) << outcome.out;
    EXPECT_EQ(outcome.status, 1);
    return match.empty() ? fs::path() : fs::path(match[1].str());
  }
};

// An empty TMPDIR is passed over like an unset one: the next variable names the temporary directory, and
// without one the build stages in /tmp. One that names nothing still stops the build.
TEST_F(StagingTest, EmptyTmpdirCountsAsUnset) {
  EXPECT_EQ(build({"TMPDIR="}), (Outcome{kSuccess, "", 0}));

  struct Case {
    const char* name;
    std::vector<std::string> environment;
    fs::path parent;  // where the staging directory is made
  } const cases[] = {
      {"empty TMPDIR, TMP set", {"TMPDIR=", "TMP=" + tmp_.string()}, tmp_},
      {"empty TMPDIR and TMP, TEMP set", {"TMPDIR=", "TMP=", "TEMP=" + tmp_.string()}, tmp_},
      {"empty TMPDIR alone", {"TMPDIR="}, "/tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stagingOfFailedBuild(c.environment).parent_path(), c.parent);
    EXPECT_TRUE(tmpIsEmpty());
  }

  const Outcome missing = build({"TMPDIR=" + (tmp_ / "missing").string()});
  EXPECT_TRUE(std::regex_match(missing.out, std::regex("Packing failed\\. Create tmp dir ostrel\\.[0-9]+ error : "
                                                       "no such file or directory\n")))
      << missing.out;
  EXPECT_EQ(missing.status, 1);
}

// With nothing in the way the name follows the clock. Anyone may make the names ahead of the clock in a
// shared temporary directory, far more of them than the build tries: the build then takes another
// number, still of the form ostrel.<number>, and leaves every name it did not make as it was.
TEST_F(StagingTest, PassesOverNamesTakenAheadOfTheClock) {
  const std::vector<std::string> environment = {"TMPDIR=" + tmp_.string()};
  const std::int64_t before = nowMilliseconds();
  const std::string clockName = stagingOfFailedBuild(environment).filename().string();
  const std::int64_t after = nowMilliseconds();
  ASSERT_TRUE(clockName.starts_with("ostrel.")) << clockName;
  const std::int64_t number = std::stoll(clockName.substr(7));
  EXPECT_GE(number, before);
  EXPECT_LE(number, after);

  const std::int64_t now = nowMilliseconds();
  std::set<std::string> taken;
  for (std::int64_t i = 0; i < 10000; ++i) {
    const std::string name = "ostrel." + std::to_string(now + i);
    fs::create_directory(tmp_ / name);
    taken.insert(name);
  }
  EXPECT_EQ(build(environment), (Outcome{kSuccess, "", 0}));
  const std::string name = stagingOfFailedBuild(environment).filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex("ostrel\\.[0-9]+"))) << name;
  EXPECT_FALSE(taken.contains(name)) << name;
  EXPECT_EQ(namesIn(tmp_), taken);
  for (const std::string& made : taken) EXPECT_TRUE(fs::is_empty(tmp_ / made)) << made;
}

}  // namespace
}  // namespace cli
