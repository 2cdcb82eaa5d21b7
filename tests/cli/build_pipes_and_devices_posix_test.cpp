// The build's copy of the project meets what is not a plain file: pipes, sockets and devices are refused
// at once, a temporary directory inside the project is not copied into itself, sparse files arrive whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "tests/cli/harness.h"
#include "testing/pipes_and_devices.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

const std::string kBuilt =
    "Verifying files...\n"
    "Packing in progress...\n"
    "Packing successfully. The output file demo.ozb can be found in the working directory.\n";

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class BuildSpecialFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = dir_.Path() / "work";
    tmp_ = dir_.Path() / "tmp";
    project_ = work_ / "demo";
    fs::create_directories(work_);
    fs::create_directories(tmp_);
    ASSERT_EQ(cli::Run({"create", "demo"}, work_).status, 0);
  }

  // `ostrel build demo` with its own temporary directory. A copy that blocks or runs on is stopped, after
  // 20 s (a sanitizer build on a busy machine is slow) or at a written file of 10 MiB, so that it fails
  // here rather than hangs or fills the disk; a refusal comes back in well under a second.
  Outcome build(const fs::path& tmp) {
    const std::string command = "trap '' XFSZ; ulimit -f 10240; exec timeout 20 env TMPDIR='" + tmp.string() + "' '" +
                                BinaryPath() + "' build demo";
    return RunProgram("/bin/bash", {"-c", command}, work_);  // bash counts ulimit -f in KiB
  }

  // The names in the package's app.tgz, and the archive itself unpacked into dir.
  std::vector<std::string> unpackAppTgz(const fs::path& dir) {
    fs::create_directories(dir);
    const std::string tgz = (dir / "app.tgz").string();
    EXPECT_EQ(RunProgram("/bin/tar", {"-xzf", (work_ / "demo.ozb").string(), "-C", dir.string(), "app.tgz"}).status, 0);
    EXPECT_EQ(RunProgram("/bin/tar", {"-xzf", tgz, "-C", dir.string()}).status, 0);
    return splitLines(RunProgram("/bin/tar", {"-tzf", tgz}).out);
  }

  ScratchDir dir_;
  fs::path work_, tmp_, project_;
};

TEST_F(BuildSpecialFilesTest, RefusesPipesSocketsAndDevicesAtOnce) {
  // In app/, and as the manifest, which the build reads before anything else and must not wait on.
  const fs::path manifest = project_ / "manifest";
  const std::string manifestText = ReadFile(manifest);
  for (const auto& c : test_support::kSpecialFiles) {
    for (const fs::path& special : {project_ / "app" / c.name, manifest}) {
      SCOPED_TRACE(special.string());
      fs::remove(special);
      if (!test_support::MakeSpecialFile(special, c.kind)) continue;
      Outcome outcome = build(tmp_);
      fs::remove(special);
      if (special == manifest) WriteTree(project_, {{"manifest", manifestText}});
      // The staging directory's name holds the time; the rest is compared whole.
      outcome.out = std::regex_replace(outcome.out, std::regex("/ostrel\\.[0-9]+ "), "/ostrel.N ");
      EXPECT_EQ(outcome, (Outcome{"Packing failed. Copy pack " + project_.string() + " to tmp dir " + tmp_.string() +
                                      "/ostrel.N error : " + special.string() + c.says,
                                  "", 1}));
      EXPECT_TRUE(fs::is_empty(tmp_));
    }
  }
}

// The staging directory then lies in the project: it is left out of the copy, its parent is not.
TEST_F(BuildSpecialFilesTest, BuildsWithTheTemporaryDirectoryInsideTheProject) {
  const fs::path inside = project_ / "app/tmp";
  fs::create_directories(inside);

  EXPECT_EQ(build(inside), (Outcome{kBuilt, "", 0}));

  EXPECT_TRUE(fs::is_empty(inside));
  const std::vector<std::string> names = unpackAppTgz(dir_.Path() / "unpacked");
  EXPECT_EQ(std::count(names.begin(), names.end(), "tmp"), 1);
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.starts_with("tmp/"); }),
            0);
}

TEST_F(BuildSpecialFilesTest, PacksSparseFilesWhole) {
  constexpr off_t kSize = 8 << 20;
  const fs::path image = project_ / "app/disk.img";
  const test_support::SparseLayout layout = {kSize, {{0, "boot"}, {kSize / 2, "data"}, {kSize - 4, "end"}}};
  ASSERT_TRUE(test_support::WriteSparseFile(image, layout));

  EXPECT_EQ(build(tmp_), (Outcome{kBuilt, "", 0}));

  const fs::path unpacked = dir_.Path() / "unpacked";
  unpackAppTgz(unpacked);
  EXPECT_TRUE(ReadFile(unpacked / "disk.img") == ReadFile(image)) << "contents differ";
  EXPECT_TRUE(fs::is_empty(tmp_));
}

}  // namespace
}  // namespace cli
