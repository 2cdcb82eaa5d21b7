// Starved runs of the real binary: too little memory, too few descriptors, a project deeper than any
// descriptor limit, files beyond the file-size limit, standard output that cannot be written. Each ends
// with its own exact outcome and leaves nothing in the temporary directory. POSIX only (bash's ulimit,
// /dev/full).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>
#include <string>

#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// A chain of depth directories named d below dir, with a file at the bottom, made one level at a time
// (std::filesystem::create_directories refuses such long paths).
void writeChain(const fs::path& dir, int depth) {
  fs::create_directories(dir);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < depth && fd >= 0; ++level) {
    mkdirat(fd, "d", 0755);
    const int child = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = child;
  }
  ASSERT_GE(fd, 0) << "cannot make the chain below " << dir;
  const int bottom = openat(fd, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_EQ(write(bottom, "deep", 4), 4);
  close(bottom);
  close(fd);
}

// Bytes that no compressor shrinks.
std::string incompressible(std::size_t size) {
  std::mt19937 random(7);
  std::string data(size, '\0');
  for (char& byte : data) byte = static_cast<char>(random());
  return data;
}

// std::filesystem::remove_all, like create_directories, refuses the deepest paths.
void removeAll(const fs::path& path) { EXPECT_EQ(RunProgram("/bin/rm", {"-rf", path.string()}).status, 0); }

class StarvedBuildTest : public SampleProjectTest {
 protected:
  // ostrel build with bash's limits set first, a private temporary directory and standard output as
  // redirected.
  Outcome build(const std::string& limits, const std::string& redirect = "") {
    const std::string command = limits + "; exec env TMPDIR='" + tmp_.string() + "' '" + BinaryPath() + "' build '" +
                                project_.string() + "'" + redirect;
    return RunProgram("/bin/bash", {"-c", command}, work_);
  }
};

// The walk goes down a chain deeper than any descriptor limit (notes/ is only read, not packed) and
// streams a shallower one into app.tgz.
TEST_F(StarvedBuildTest, SixteenDescriptorsAndElevenHundredLevelsLeaveNothing) {
  writeChain(project_ / "notes", 1100);
  writeChain(project_ / "app/deep", 40);
  EXPECT_EQ(build("ulimit -n 16"), (Outcome{kSuccess, "", 0}));
  EXPECT_TRUE(tmpIsEmpty());
  EXPECT_EQ(ReadFile(work_ / "demo.ozb").substr(0, 2), "\x1f\x8b");
  removeAll(project_);
}

// A descriptor whose decoding needs far more memory than the address-space limit allows.
TEST_F(StarvedBuildTest, RunningOutOfMemoryEndsWithOneFailureLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
  std::string shares;
  for (int i = 0; i < 2000000; ++i) shares += "{},";
  shares.pop_back();
  WriteTree(project_, {{"config/resource", R"({"data-share": {"shares": [)" + shares + "]}}"}});
  WriteTree(work_, {{"demo.ozb", "previous package"}});
  EXPECT_EQ(build("ulimit -v 200000"),
            (Outcome{"Verifying files...\nPacking failed. Build error : cannot allocate memory\n", "", 1}));
  EXPECT_TRUE(tmpIsEmpty());
  EXPECT_EQ(ReadFile(work_ / "demo.ozb"), "previous package");
}

// A package beyond the file-size limit (bash's ulimit -f counts KiB) fails its write as on a full disk,
// rather than ending the run with nothing cleaned up: the files the checks read are smaller, app/ is not.
TEST_F(StarvedBuildTest, FileSizeLimitFailsTheWriteAndLeavesNothing) {
  WriteTree(project_, {{"app/data", incompressible(64 * 1024)}});
  WriteTree(work_, {{"demo.ozb", "previous package"}});
  const Outcome outcome = build("ulimit -f 4");
  const std::regex expected("Verifying files\\.\\.\\.\nPacking in progress\\.\\.\\.\nPacking failed\\. Compress " +
                            tmp_.string() + "/ostrel\\.[0-9]+ file error : write " + work_.string() +
                            "/demo\\.ozb\\.[0-9]+\\.tmp: file too large\n");
  EXPECT_TRUE(std::regex_match(outcome.out, expected)) << outcome.out;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(tmpIsEmpty());
  EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 1);
  EXPECT_EQ(ReadFile(work_ / "demo.ozb"), "previous package");
}

// The sample's larger files exceed a limit of one KiB: create fails as when the disk is full and leaves
// neither its unpacking directory nor a project.
TEST(StarvedCreateTest, FileSizeLimitFailsTheWriteAndLeavesNothing) {
  ScratchDir dir;
  const Outcome outcome =
      RunProgram("/bin/bash", {"-c", "ulimit -f 1; exec '" + BinaryPath() + "' create demo"}, dir.Path());
  const std::regex expected("ostrel create\nCreate application name demo error : write " + dir.Path().string() +
                            "/\\.ostrel-create-[0-9]+/native-ui-application-sample/ICON_256\\.PNG: file too large\n");
  EXPECT_TRUE(std::regex_match(outcome.out, expected)) << outcome.out;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// A run that ends in failure leaves the previous package as it was.
TEST_F(StarvedBuildTest, OutputThatCannotBeWrittenFailsOnceTheWorkIsDone) {
  WriteTree(work_, {{"demo.ozb", "previous package"}});
  EXPECT_EQ(build("true", " > /dev/full"), (Outcome{"", "ostrel: write error: No space left on device\n", 1}));
  EXPECT_EQ(ReadFile(work_ / "demo.ozb"), "previous package");
  EXPECT_TRUE(tmpIsEmpty());

  // A failure in the middle of the run is kept with its reason until the end.
  const Outcome help = RunProgram("/bin/bash", {"-c", "exec '" + BinaryPath() + "' --help > /dev/full"}, work_);
  EXPECT_EQ(help, (Outcome{"", "ostrel: write error: No space left on device\n", 1}));
}

}  // namespace
}  // namespace cli
