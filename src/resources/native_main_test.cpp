// The native samples' cmd/main, run for real: start, status, stop, the stale pid file and the KILL after
// the TERM wait.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "testing/scratch_dir.h"
#include "vardoutil/fs/read_file.h"

namespace resources {
namespace {

using test_support::ReadFile;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kScript = fs::path(OSTREL_SAMPLES_DIR) / "Mainland/native-application-sample/cmd/main";

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

class NativeMainTest : public test_support::ScratchDirTest {
 protected:
  void SetUp() override {
    // The started program outlives the script that started it; as its subreaper we reap it once killed,
    // or it would linger as a zombie that the signal-0 probe still finds.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ScratchDirTest::SetUp();
  }
  void TearDown() override {
    if (const pid_t pid = pidInFile(); pid > 0 && alive(pid)) ::kill(pid, SIGKILL);
    reap();
    ScratchDirTest::TearDown();
  }

  // The sample script with the developer's start command filled in.
  void writeScript(const std::string& command) {
    std::string text = ReadFile(kScript);
    const std::string empty = "\nCMD=\"\"\n";
    const auto at = text.find(empty);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, empty.size(), "\nCMD=\"" + command + "\"\n");
    std::ofstream(dir_ / "main") << text;
  }

  // Runs the script with one action and returns its exit status, reaping orphans meanwhile.
  int run(const char* action) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("VARDO_PKGVAR", dir_.c_str(), 1);
      const std::string script = (dir_ / "main").string();
      ::execl("/bin/bash", "bash", script.c_str(), action, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(-1, &status, WNOHANG);
      if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (done <= 0) std::this_thread::sleep_for(20ms);
    }
  }

  void reap() {
    int status = 0;
    while (::waitpid(-1, &status, WNOHANG) > 0) {
    }
  }

  // 0 when there is no pid file.
  pid_t pidInFile() const {
    if (!fs::exists(dir_ / "app.pid")) return 0;
    const std::string text = ReadFile(dir_ / "app.pid");
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
  }
};

TEST_F(NativeMainTest, StartStatusStop) {
  writeScript("exec sleep 60");
  EXPECT_EQ(run("status"), 3);
  ASSERT_EQ(run("start"), 0);
  const std::string pidText = ReadFile(dir_ / "app.pid");
  ASSERT_TRUE(std::regex_match(pidText, std::regex("[0-9]+"))) << pidText;
  const pid_t pid = pidInFile();
  EXPECT_TRUE(alive(pid));
  EXPECT_EQ(run("status"), 0);
  EXPECT_EQ(run("start"), 0);  // already running: nothing new is started
  EXPECT_EQ(ReadFile(dir_ / "app.pid"), pidText);

  EXPECT_EQ(run("stop"), 0);
  reap();
  EXPECT_FALSE(alive(pid));
  EXPECT_EQ(run("status"), 3);
  EXPECT_FALSE(fs::exists(dir_ / "app.pid"));

  const std::string log = ReadFile(dir_ / "info.log");
  EXPECT_TRUE(std::regex_search(log, std::regex("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} - Starting")))
      << log;
}

TEST_F(NativeMainTest, StatusRemovesAStalePidFile) {
  writeScript("exec sleep 60");
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  std::ofstream(dir_ / "app.pid") << " " << gone << "\n";
  EXPECT_EQ(run("status"), 3);
  EXPECT_FALSE(fs::exists(dir_ / "app.pid"));
}

TEST_F(NativeMainTest, StopWithoutAProcessAndUnknownActions) {
  writeScript("exec sleep 60");
  EXPECT_EQ(run("stop"), 0);
  EXPECT_EQ(run("restart"), 1);
  EXPECT_EQ(run(""), 1);
}

TEST_F(NativeMainTest, StopKillsAProcessThatIgnoresTerm) {
  // An ignored signal stays ignored across exec, so sleep itself ignores TERM.
  writeScript("trap '' TERM; exec sleep 60");
  ASSERT_EQ(run("start"), 0);
  const pid_t pid = pidInFile();
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(300ms);  // let the trap take effect before the TERM arrives
  EXPECT_EQ(run("stop"), 0);
  reap();
  EXPECT_FALSE(alive(pid));
  EXPECT_FALSE(fs::exists(dir_ / "app.pid"));
  const std::string log = ReadFile(dir_ / "info.log");
  EXPECT_NE(log.find("10/10"), std::string::npos) << log;
  EXPECT_NE(log.find("sending KILL"), std::string::npos) << log;
}

}  // namespace
}  // namespace resources
