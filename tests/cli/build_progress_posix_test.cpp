// The build's progress line: drawn on a terminal's standard error and erased before every printed line;
// with standard error anything but a terminal, not a byte of it anywhere.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <regex>

#include "tests/cli/drain_posix.h"
#include "tests/cli/harness.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

struct TerminalOutcome {
  std::string terminal;  // what reached the pseudo-terminal, output post-processing included
  std::string errPipe;   // standard error, when it was a pipe
  int status = -1;
};

// ostrel build with standard output and standard error on a new pseudo-terminal, or standard error on a
// pipe when asked; the progress line shows from the start.
TerminalOutcome buildOnTerminal(const fs::path& project, const fs::path& work, bool stderrOnPipe) {
  TerminalOutcome outcome;
  int errPipe[2] = {-1, -1};
  if (stderrOnPipe && pipe2(errPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return outcome;
  }
  const std::string binary = BinaryPath();
  int terminalFd = -1;
  const pid_t pid = forkpty(&terminalFd, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (stderrOnPipe && dup2(errPipe[1], 2) < 0) _exit(126);
    if (chdir(work.c_str()) != 0 || setenv("OSTREL_PROGRESS_DELAY_MS", "0", 1) != 0) _exit(126);
    execl(binary.c_str(), binary.c_str(), "build", project.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (stderrOnPipe) close(errPipe[1]);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    return outcome;
  }
  DrainBoth(terminalFd, outcome.terminal, errPipe[0], outcome.errPipe);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

// The terminal's bytes taken apart: the frames of the progress line ("\r<text>\033[K"; empty text
// erases) and everything else.
struct Screen {
  std::string printed;
  std::vector<std::string> frames;
  bool frameLeftStanding = false;  // a frame not replaced or erased before the next byte
};

Screen split(const std::string& raw) {
  Screen screen;
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t end = raw[i] == '\r' ? raw.find("\033[K", i + 1) : std::string::npos;
    if (end == std::string::npos || raw.find_first_of("\r\n", i + 1) < end) {
      screen.printed += raw[i++];
      continue;
    }
    const std::string frame = raw.substr(i + 1, end - i - 1);
    i = end + 3;
    if (frame.empty()) continue;
    screen.frames.push_back(frame);
    if (i >= raw.size() || raw[i] != '\r') screen.frameLeftStanding = true;
  }
  return screen;
}

std::string onTerminal(std::string text) {
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
  return text;
}

// A chroot or container without /dev/pts mounted has none to give; the tests cannot run there.
bool havePseudoTerminals() {
  int controller = -1;
  int terminal = -1;
  if (openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) return false;
  close(controller);
  close(terminal);
  return true;
}

class BuildProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!havePseudoTerminals()) GTEST_SKIP() << "no pseudo-terminals here: " << std::strerror(errno);
    project_ = dir_.Path() / "demo";
    work_ = dir_.Path() / "work";
    fs::create_directories(work_);
    ASSERT_EQ(cli::Run({"create", "demo"}, dir_.Path()).status, 0);
  }

  ScratchDir dir_;
  fs::path project_, work_;
};

TEST_F(BuildProgressTest, DrawsTheLineOnATerminalAndErasesItBeforeEachPrintedLine) {
  const std::string verifying = "Verifying files...\n";
  struct Case {
    const char* name;
    const char* removed;  // from the project before the build
    std::string want;     // standard output
  } const cases[] = {
      {"success", nullptr,
       verifying + "Packing in progress...\n"
                   "Packing successfully. The output file demo.ozb can be found in the working directory.\n"},
      {"verification fails", "cmd/main", verifying + "Packing failed. Required file cmd/main is missing\n"},
  };
  const std::regex frameText(R"((copy|app\.tgz|package)( [0-9]+(\.[0-9])? (B|KiB|MiB) / [0-9]+(\.[0-9])? (B|KiB|MiB))?)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.removed) fs::remove(project_ / c.removed);
    const TerminalOutcome outcome = buildOnTerminal(project_, work_, false);
    EXPECT_EQ(outcome.status, c.removed ? 1 : 0);
    const Screen screen = split(outcome.terminal);
    EXPECT_EQ(screen.printed, onTerminal(c.want));
    ASSERT_FALSE(screen.frames.empty()) << outcome.terminal;
    EXPECT_TRUE(screen.frames.front().starts_with("copy")) << screen.frames.front();
    for (const std::string& frame : screen.frames) EXPECT_TRUE(std::regex_match(frame, frameText)) << frame;
    EXPECT_FALSE(screen.frameLeftStanding) << outcome.terminal;
  }
}

TEST_F(BuildProgressTest, DrawsNothingWhenStandardErrorIsNoTerminal) {
  const std::string success =
      "Verifying files...\nPacking in progress...\n"
      "Packing successfully. The output file demo.ozb can be found in the working directory.\n";
  // Standard output alone on a terminal.
  const TerminalOutcome terminal = buildOnTerminal(project_, work_, true);
  EXPECT_EQ(terminal.terminal, onTerminal(success));
  EXPECT_EQ(terminal.errPipe, "");
  EXPECT_EQ(terminal.status, 0);
  // Both on pipes.
  EXPECT_EQ(RunProgram("/usr/bin/env", {"OSTREL_PROGRESS_DELAY_MS=0", BinaryPath(), "build", project_.string()},
                       work_),
            (Outcome{success, "", 0}));
}

}  // namespace
}  // namespace cli
