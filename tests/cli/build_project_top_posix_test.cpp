// The entries at a project's top that the package leaves out (a .git, an earlier package): read all the
// same, and left out only from there.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "testing/commands.h"
#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

using test_support::OutputLines;

bool lists(const fs::path& archive, const std::string& name) {
  const std::vector<std::string> names = OutputLines("tar -tzf '" + archive.string() + "'");
  return std::find(names.begin(), names.end(), name) != names.end();
}

class ProjectTopTest : public SampleProjectTest {
 protected:
  // The app.tgz of a package, unpacked beside the project.
  fs::path appTgzOf(const fs::path& package) {
    const fs::path unpacked = dir_.Path() / "unpacked";
    fs::remove_all(unpacked);
    fs::create_directories(unpacked);
    OutputLines("tar -xzf '" + package.string() + "' -C '" + unpacked.string() + "' app.tgz");
    return unpacked / "app.tgz";
  }
};

// An unreadable entry stops the build at the copy though it would not be packed. Root reads anything, so
// root runs the build as nobody, from a copy of the program in the open test directory: the build tree
// may lie where nobody cannot reach (a clone in /root).
TEST_F(ProjectTopTest, ReadsTheEntriesItDoesNotPack) {
  WriteTree(project_, {{".git/HEAD", "ref: refs/heads/main\n"}});
  fs::permissions(project_ / ".git", fs::perms::none);
  for (const fs::path& open : {dir_.Path(), work_, tmp_}) fs::permissions(open, fs::perms::all);
  std::string program = "/usr/bin/env";
  std::vector<std::string> args = {"TMPDIR=" + tmp_.string(), BinaryPath(), "build", project_.string()};
  if (geteuid() == 0) {
    const fs::path copy = dir_.Path() / "ostrel";
    fs::copy_file(BinaryPath(), copy);
    args[1] = copy.string();
    program = "/usr/bin/setpriv";
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/env"});
  }
  const Outcome outcome = RunProgram(program, args, work_);
  const std::regex want("Packing failed\\. Copy pack " + project_.string() + " to tmp dir " + tmp_.string() +
                        "/ostrel\\.[0-9]+ error : open " + project_.string() + "/\\.git: permission denied");
  EXPECT_TRUE(std::regex_match(outcome.out, want)) << outcome.out << outcome.err;
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(tmpIsEmpty());
}

// A package built at the project's top stays out of the next one; one built inside app/ lands there and
// goes into the next app.tgz with the application's files.
TEST_F(ProjectTopTest, LeavesAnEarlierPackageOutOnlyAtTheTop) {
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(RunProgram(BinaryPath(), {"build"}, project_), (Outcome{kSuccess, "", 0}));
  }
  EXPECT_FALSE(lists(project_ / "demo.ozb", "demo.ozb"));
  EXPECT_FALSE(lists(appTgzOf(project_ / "demo.ozb"), "demo.ozb"));
  fs::remove(project_ / "demo.ozb");

  const fs::path app = project_ / "app";
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(RunProgram(BinaryPath(), {"build", ".."}, app), (Outcome{kSuccess, "", 0}));
  }
  EXPECT_TRUE(lists(appTgzOf(app / "demo.ozb"), "demo.ozb"));
}

}  // namespace
}  // namespace cli
