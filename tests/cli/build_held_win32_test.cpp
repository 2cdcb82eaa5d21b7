// A build whose staged file another program opens without sharing it, as scanners, indexers and backup
// tools do with new files in the temporary directory: a hold of a second or two is waited out, a longer
// one fails the build with a line that names the holder; either way the staging copy is gone once the
// holder has let go before the build ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// The staged icon is written first and read only when the package's members follow app.tgz: a payload
// this large keeps the build between the two long enough for the holder to find the file.
std::string payload() {
  std::string bytes(32 << 20, '\0');
  std::uint64_t state = 0x9e3779b97f4a7c15;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state);
  }
  return bytes;
}

// A program started and left to run beside the test until it is waited for.
class StartedProgram {
 public:
  // The arguments hold no quote and do not end in a backslash.
  StartedProgram(const std::string& program, const std::vector<std::string>& args) {
    std::string line = "\"" + program + "\"";
    for (const std::string& arg : args) line += " \"" + arg + "\"";
    std::wstring wide(line.begin(), line.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
      ADD_FAILURE() << "cannot start " << program << ", error " << GetLastError();
    }
  }
  ~StartedProgram() { (void)Wait(); }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Its exit status once it has ended; -1 when it never started.
  int Wait() {
    if (process_.hProcess == nullptr) return -1;
    WaitForSingleObject(process_.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process_.hProcess, &status);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    process_ = {};
    return static_cast<int>(status);
  }

 private:
  PROCESS_INFORMATION process_{};
};

class HeldStagedFileTest : public SampleProjectTest {
 protected:
  void SetUp() override {
    SampleProjectTest::SetUp();
    WriteTree(project_, {{"app/payload", payload()}});
  }

  // Builds the project while the holder, started first, holds the staged ICON_256.PNG for milliseconds;
  // returns the build's outcome once the holder has ended too, and the holder's exit status.
  Outcome buildHeldFor(DWORD milliseconds, int& holderStatus) {
    StartedProgram holder(HostPath(OSTREL_FILE_HOLDER), {tmp_.string(), "ICON_256.PNG", std::to_string(milliseconds)});
    const Outcome outcome = RunWithTemporaryDirectory({"build", project_.string()}, work_, tmp_);
    leftBehind_ = !tmpIsEmpty();
    holderStatus = holder.Wait();
    return outcome;
  }

  bool leftBehind_ = false;  // when the build ended
};

TEST_F(HeldStagedFileTest, WaitsOutAShortHold) {
  int holderStatus = -1;
  EXPECT_EQ(buildHeldFor(1500, holderStatus), (Outcome{kSuccess, "", 0}));
  EXPECT_EQ(holderStatus, 0);
  EXPECT_FALSE(leftBehind_);
  EXPECT_TRUE(fs::is_regular_file(work_ / "demo.ozb"));
}

// The build gives up reading the file 5 s after its first try, a moment after the holder took it; the
// holder lets go at 8 s, while the build's removal of the staging copy still waits for it.
TEST_F(HeldStagedFileTest, NamesALongHoldAndStillRemovesTheCopy) {
  int holderStatus = -1;
  const Outcome outcome = buildHeldFor(8000, holderStatus);
  EXPECT_EQ(holderStatus, 0);
  const std::string staged = std::regex_replace(outcome.out, std::regex("ostrel\\.[0-9]+"), "ostrel.N");
  const std::string staging = tmp_.string() + "\\ostrel.N";
  EXPECT_EQ(staged, kVerifying + "Packing in progress...\nPacking failed. Compress " + staging + " file error : open " +
                        staging + "\\ICON_256.PNG: used by another process\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_FALSE(leftBehind_);
  EXPECT_TRUE(fs::is_empty(work_));
}

}  // namespace
}  // namespace cli
