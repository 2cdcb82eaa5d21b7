// Interrupted runs of the real binary: a build stopped while it copies (streaming app/ into the package
// or not), builds app.tgz or writes the package, and a create stopped while it unpacks or fills in the
// project, each by SIGINT, SIGTERM, SIGHUP and SIGQUIT. They end as the signal would (128 + its number),
// leave nothing unfinished behind and never touch what was there before. POSIX only: the program is stepped
// with SIGSTOP and SIGCONT, so that the signal arrives at a point seen from outside while the program
// stood still.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"
#include "tests/cli/stepped_run.h"

namespace cli {
namespace {

using test_support::ReadFile;

namespace fs = std::filesystem;
using std::chrono::microseconds;

// Every path below root with its content; directories as "/", other kinds as "(special)".
std::map<std::string, std::string> contentsBelow(const fs::path& root) {
  std::map<std::string, std::string> state;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().lexically_relative(root).generic_string();
    const fs::file_status status = it->symlink_status();
    // Only regular files are read: a named pipe left behind must fail the test, not hang it.
    if (fs::is_regular_file(status)) {
      state[name] = ReadFile(it->path());
    } else {
      state[name] = fs::is_directory(status) ? "/" : "(special)";
    }
  }
  return state;
}

// The first entry of dir whose name starts with prefix, or an empty path.
fs::path findEntry(const fs::path& dir, const std::string& prefix) {
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with(prefix)) return it->path();
  }
  return {};
}

bool present(const fs::path& path) {
  std::error_code error;
  return !path.empty() && fs::exists(fs::symlink_status(path, error));
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Incompressible files under app/, so that copying, app.tgz and the package each take a while.
void addPayload(const fs::path& project) {
  std::mt19937_64 random(7);
  std::vector<test_support::Node> files;
  for (int i = 0; i < 100; ++i) {
    std::string data(40 * 1024, '\0');
    for (std::size_t at = 0; at + 8 <= data.size(); at += 8) {
      const std::uint64_t word = random();
      std::memcpy(data.data() + at, &word, 8);
    }
    files.push_back({"app/data/" + std::to_string(1000 + i), std::move(data)});
  }
  WriteTree(project, files);
}

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = dir_.Path() / "work";
    tmp_ = dir_.Path() / "tmp";
    fs::create_directories(work_);
    fs::create_directories(tmp_);
    // SIGQUIT's default action dumps core, which the system's pattern may put in the working directory;
    // the runs inherit this program's limit.
    if (getrlimit(RLIMIT_CORE, &coreLimit_) == 0) {
      const rlimit none{0, coreLimit_.rlim_max};
      noCores_ = setrlimit(RLIMIT_CORE, &none) == 0;
    }
    ASSERT_TRUE(noCores_) << std::strerror(errno);
  }
  void TearDown() override {
    if (noCores_) setrlimit(RLIMIT_CORE, &coreLimit_);
  }

  // Starts the command and runs it in slices until reached holds while it stands still, and leaves it
  // stopped there. A run that ends first (the point came and went between two looks) is tried again
  // with shorter slices.
  std::unique_ptr<SteppedRun> stopAt(const std::vector<std::string>& args, microseconds slice,
                                     const std::function<bool()>& reached) {
    for (int attempt = 0; attempt < 12; ++attempt, slice /= 2) {
      auto run = std::make_unique<SteppedRun>(args, work_, tmp_);
      while (run->Step(slice)) {
        if (reached()) return run;
      }
      if (::testing::Test::HasFailure()) break;
      cleanUp();
    }
    ADD_FAILURE() << "the run never stood at the point";
    return nullptr;
  }
  virtual void cleanUp() {}

  ScratchDir dir_;
  fs::path work_, tmp_;
  rlimit coreLimit_{};
  bool noCores_ = false;
};

class InterruptedBuildTest : public InterruptTest {
 protected:
  void SetUp() override {
    InterruptTest::SetUp();
    project_ = dir_.Path() / "project";
    WriteTree(project_, kProject);
    addPayload(project_);
    cleanUp();
  }
  void cleanUp() override {
    fs::remove_all(work_);
    for (const auto& entry : fs::directory_iterator(tmp_)) fs::remove_all(entry.path());
    WriteTree(work_, {{"demo.ozb", "previous package"}, {"notes/keep", "mine"}});
  }
  // Whether the staging directory (if there is one yet) holds the entry.
  bool staged(const std::string& name) const {
    const fs::path staging = findEntry(tmp_, "ostrel.");
    return !staging.empty() && present(staging / name);
  }

  fs::path project_;
};

// What the checks look at is read first; once they pass, app/ streams into the package, and the rest of
// the package follows it.
TEST_F(InterruptedBuildTest, LeavesNothingAndKeepsThePreviousPackage) {
  const struct Point {
    std::string name;
    std::function<bool()> reached;
  } points[] = {
      // The package is not begun yet, nor put in place already.
      {"reading what the checks look at",
       [&] {
         return staged("cmd") && !present(findEntry(work_, "demo.ozb.")) &&
                fs::file_size(work_ / "demo.ozb") == std::string_view("previous package").size();
       }},
      {"writing the package", [&] { return present(findEntry(work_, "demo.ozb.")); }},
  };
  const auto before = contentsBelow(work_);
  for (const auto& [point, reached] : points) {
    for (const int signal : kSignals) {
      SCOPED_TRACE(point + ", " + strsignal(signal));
      const auto run = stopAt({"build", project_.string()}, microseconds(1000), reached);
      ASSERT_TRUE(run);
      const Outcome outcome = run->Interrupt(signal);
      EXPECT_EQ(outcome.status, 128 + signal);
      EXPECT_EQ(outcome.err, "");
      EXPECT_TRUE(fs::is_empty(tmp_)) << findEntry(tmp_, "");
      EXPECT_EQ(contentsBelow(work_), before);
      cleanUp();
    }
  }
}

class InterruptedCreateTest : public InterruptTest {
 protected:
  void SetUp() override {
    InterruptTest::SetUp();
    // The project a create that is left alone makes.
    const fs::path reference = dir_.Path() / "reference";
    fs::create_directories(reference);
    ASSERT_EQ(cli::Run({"create", "demo"}, reference).status, 0);
    finished_ = contentsBelow(reference / "demo");
    cleanUp();
  }
  void cleanUp() override {
    fs::remove_all(work_);
    WriteTree(work_, {{"native-ui-application-sample/notes", "mine"}, {"other/keep", "mine"}});
  }
  fs::path project() const { return work_ / "demo"; }
  // The hidden directory create unpacks into, or an empty path.
  fs::path unpackDir() const { return findEntry(work_, ".ostrel-create-"); }
  // The sample's manifest in there, the first file unpacked, or an empty path.
  fs::path unpackedManifest() const {
    const fs::path dir = unpackDir();
    return dir.empty() ? dir : dir / "native-ui-application-sample/manifest";
  }

  std::map<std::string, std::string> finished_;
};

TEST_F(InterruptedCreateTest, LeavesNoUnpackDirectory) {
  const auto before = contentsBelow(work_);
  for (const int signal : kSignals) {
    SCOPED_TRACE(strsignal(signal));
    const auto run = stopAt({"create", "demo"}, microseconds(100),
                            [&] { return present(unpackDir()) && !present(project()); });
    ASSERT_TRUE(run);
    const Outcome outcome = run->Interrupt(signal);
    EXPECT_EQ(outcome.status, 128 + signal);
    EXPECT_EQ(outcome.err, "");
    EXPECT_FALSE(present(unpackDir()));
    // A busy machine may let the run finish before the signal is taken: then the project is whole.
    if (present(project())) {
      EXPECT_EQ(contentsBelow(project()), finished_);
      fs::remove_all(project());
    }
    EXPECT_EQ(contentsBelow(work_), before);
    cleanUp();
  }
}

// The unpacked manifest is swapped for a named pipe, so the run stands still in the middle of filling
// in the project it has just put in place, for as long as the test needs.
TEST_F(InterruptedCreateTest, LeavesNoHalfMadeProject) {
  const auto before = contentsBelow(work_);
  for (const int signal : kSignals) {
    SCOPED_TRACE(strsignal(signal));
    const auto run = stopAt({"create", "demo"}, microseconds(100),
                            [&] { return present(unpackedManifest()) && !present(project()); });
    ASSERT_TRUE(run);
    const fs::path unpacked = unpackedManifest();
    fs::remove(unpacked);
    ASSERT_EQ(mkfifo(unpacked.c_str(), 0644), 0) << std::strerror(errno);
    run->Resume();
    for (int waited = 0; waited < 10000 && run->Running() && !present(project() / "manifest"); ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(present(project() / "manifest")) << "the project was never put in place";
    const Outcome outcome = run->Interrupt(signal);
    EXPECT_EQ(outcome.status, 128 + signal);
    EXPECT_EQ(outcome.err, "");
    EXPECT_FALSE(present(project()));
    EXPECT_FALSE(present(unpackDir()));
    EXPECT_EQ(contentsBelow(work_), before);
    cleanUp();
  }
}

}  // namespace
}  // namespace cli
