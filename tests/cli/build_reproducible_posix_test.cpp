// SOURCE_DATE_EPOCH: the same project gives the same package bytes whenever it is built, with no entry
// of the package or of its app.tgz later than the epoch; a malformed value stops the build.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>

#include "testing/commands.h"
#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Python's tarfile reads the times back, independently of our own reader.
const char* const kListTimes = R"(
import io, sys, tarfile
with tarfile.open(sys.argv[1]) as package:
    for entry in package:
        print(entry.mtime, entry.name)
        if entry.name == "app.tgz":
            with tarfile.open(fileobj=io.BytesIO(package.extractfile(entry).read())) as inner:
                for member in inner:
                    print(member.mtime, "app.tgz:" + member.name)
)";

// Each entry's modification time in the package and in its app.tgz.
std::vector<std::pair<long long, std::string>> entryTimes(const fs::path& package) {
  std::vector<std::pair<long long, std::string>> times;
  const std::string command = "python3 -c " + test_support::ShellQuote(kListTimes) + " " +
                              test_support::ShellQuote(package.string());
  for (const std::string& line : test_support::OutputLines(command)) {
    std::istringstream fields(line);
    long long mtime = 0;
    std::string name;
    fields >> mtime >> name;
    times.emplace_back(mtime, name);
  }
  return times;
}

long long nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class ReproducibleBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = dir_.Path() / "demo";
    ASSERT_EQ(cli::Run({"create", "demo"}, dir_.Path()).status, 0);
  }
  // Builds into a fresh working directory named work; returns the outcome.
  Outcome build(const std::string& work, const std::vector<std::string>& environment) {
    fs::create_directories(dir_.Path() / work);
    std::vector<std::string> args = environment;
    args.insert(args.end(), {BinaryPath(), "build", project_.string()});
    return RunProgram("/usr/bin/env", args, dir_.Path() / work);
  }
  std::string package(const std::string& work) const { return ReadFile(dir_.Path() / work / "demo.ozb"); }

  ScratchDir dir_;
  fs::path project_;
};

TEST_F(ReproducibleBuildTest, ClampsEveryTimeToTheEpochAndGivesTheSameBytes) {
  const long long epoch = 1'000'000'000;
  ASSERT_EQ(build("first", {"SOURCE_DATE_EPOCH=1000000000"}), (Outcome{kSuccess, "", 0}));
  // Later sources, and a later copy of them in the staging directory.
  for (const auto& entry : fs::recursive_directory_iterator(project_)) {
    fs::last_write_time(entry.path(), fs::file_time_type::clock::now() + std::chrono::hours(1));
  }
  ASSERT_EQ(build("second", {"SOURCE_DATE_EPOCH=1000000000"}), (Outcome{kSuccess, "", 0}));

  EXPECT_EQ(package("first"), package("second"));
  const auto times = entryTimes(dir_.Path() / "first/demo.ozb");
  EXPECT_GT(times.size(), 20u);
  for (const auto& [mtime, name] : times) EXPECT_EQ(mtime, epoch) << name;
}

// The compressor starts one worker per CPU that the system counts as online; a private mount namespace
// (root only) lets the build see another count than the machine's. Skipped where none can be made.
TEST_F(ReproducibleBuildTest, GivesTheSameBytesWhateverTheNumberOfCores) {
  // Several compression chunks' worth, in app.tgz and again, compressed, in the package.
  std::string data;
  for (unsigned i = 0; data.size() < 1'000'000; ++i) data += std::to_string(i * 2654435761u % 1000003u) + " ";
  WriteTree(project_, {{"app/server/data", data}});
  ASSERT_EQ(build("machine", {"SOURCE_DATE_EPOCH=1000000000"}), (Outcome{kSuccess, "", 0}));
  const struct Case {
    const char* online;  // as /sys/devices/system/cpu/online lists them
    const char* count;
  } cases[] = {{"0", "1"}, {"0-7", "8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.online);
    const std::string work = std::string("cpus") + c.count;
    const fs::path online = dir_.Path() / (work + ".online");
    WriteTree(dir_.Path(), {{work + "/", ""}, {work + ".online", std::string(c.online) + "\n"}});
    const std::string command = "unshare -m sh -c \"mount --bind '" + online.string() +
                                "' /sys/devices/system/cpu/online && getconf _NPROCESSORS_ONLN && exec env "
                                "SOURCE_DATE_EPOCH=1000000000 '" + BinaryPath() + "' build '" + project_.string() +
                                "'\" 2>&1";
    const Outcome outcome = RunProgram("/bin/sh", {"-c", command}, dir_.Path() / work);
    if (!outcome.out.starts_with(std::string(c.count) + "\n")) {
      GTEST_SKIP() << "no private mount namespace here: " << outcome.out;
    }
    EXPECT_EQ(outcome, (Outcome{std::string(c.count) + "\n" + kSuccess, "", 0}));
    EXPECT_EQ(package(work), package("machine"));
  }
}

TEST_F(ReproducibleBuildTest, LeavesEarlierTimesAsTheyAre) {
  const long long start = nowSeconds();
  const struct Case {
    const char* name;
    std::vector<std::string> environment;
  } cases[] = {
      {"unset", {}},
      {"empty", {"SOURCE_DATE_EPOCH="}},
      {"in 2100", {"SOURCE_DATE_EPOCH=4102444800"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(build(c.name, c.environment), (Outcome{kSuccess, "", 0}));
    const auto times = entryTimes(dir_.Path() / c.name / "demo.ozb");
    EXPECT_GT(times.size(), 20u);
    // The staging copy is made during the build, so its times are the build's.
    for (const auto& [mtime, name] : times) {
      EXPECT_GE(mtime, start - 1) << name;
      EXPECT_LE(mtime, nowSeconds() + 1) << name;
    }
  }
}

TEST_F(ReproducibleBuildTest, RefusesAMalformedEpoch) {
  for (const char* value : {"yesterday", "-1", "1.5", " 1"}) {
    SCOPED_TRACE(value);
    const std::string work = "work" + std::to_string(value[0]);
    EXPECT_EQ(build(work, {"TMPDIR=" + dir_.Path().string(), std::string("SOURCE_DATE_EPOCH=") + value}),
              (Outcome{"Packing failed. SOURCE_DATE_EPOCH \"" + std::string(value) +
                           "\" is invalid, it must be a decimal number of seconds since 1970\n",
                       "", 1}));
    EXPECT_TRUE(fs::is_empty(dir_.Path() / work));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 5);
}

}  // namespace
}  // namespace cli
