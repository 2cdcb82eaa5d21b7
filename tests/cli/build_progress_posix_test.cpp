// The build's progress line: drawn on a terminal's standard error within its width, erased before every
// printed line and when an interrupt ends the build; with standard error anything but a terminal, not a
// byte of it anywhere.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <regex>

#include "testing/pipes_and_devices.h"
#include "tests/cli/drain_posix.h"
#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

struct TerminalOutcome {
  std::string terminal;  // what reached the pseudo-terminal, output post-processing included
  std::string errPipe;   // standard error, when it was a pipe
  int status = -1;
};

struct TerminalRun {
  unsigned short columns = 0;  // the terminal's width; 0 leaves it unset
  bool stderrOnPipe = false;
  int signalAtFirstFrame = 0;  // sent once the first frame has been drawn, when set
};

bool showsFrame(const std::string& raw);

// Reads the terminal until a frame shows, then sends the signal; false when the build ended first.
bool signalAtFirstFrame(int terminalFd, std::string& raw, pid_t pid, int signal) {
  char buffer[4096];
  while (!showsFrame(raw)) {
    const ssize_t got = read(terminalFd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    raw.append(buffer, static_cast<std::size_t>(got));
  }
  return kill(pid, signal) == 0;
}

// ostrel build with standard output and standard error on a new pseudo-terminal, or standard error on a
// pipe when asked; the progress line shows from the start.
TerminalOutcome buildOnTerminal(const fs::path& project, const fs::path& work, const TerminalRun& run = {}) {
  TerminalOutcome outcome;
  int errPipe[2] = {-1, -1};
  if (run.stderrOnPipe && pipe2(errPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return outcome;
  }
  const std::string binary = BinaryPath();
  winsize size{};
  size.ws_row = 24;
  size.ws_col = run.columns;
  int terminalFd = -1;
  const pid_t pid = forkpty(&terminalFd, nullptr, nullptr, run.columns != 0 ? &size : nullptr);
  if (pid == 0) {
    if (run.stderrOnPipe && dup2(errPipe[1], 2) < 0) _exit(126);
    if (chdir(work.c_str()) != 0 || setenv("OSTREL_PROGRESS_DELAY_MS", "0", 1) != 0) _exit(126);
    execl(binary.c_str(), binary.c_str(), "build", project.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (run.stderrOnPipe) close(errPipe[1]);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    return outcome;
  }
  if (run.signalAtFirstFrame != 0) {
    EXPECT_TRUE(signalAtFirstFrame(terminalFd, outcome.terminal, pid, run.signalAtFirstFrame))
        << "no frame before the end: " << outcome.terminal;
  }
  std::string rest;
  DrainBoth(terminalFd, rest, errPipe[0], outcome.errPipe);
  outcome.terminal += rest;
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

bool showsFrame(const std::string& raw) { return !split(raw).frames.empty(); }

std::string onTerminal(std::string text) {
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
  return text;
}

// The rows a terminal of the given width shows after the bytes, trailing blanks left out: characters go
// at the cursor, and one after the last column wraps to the next row; "\r" returns to the start of the
// row, "\n" goes down one, "ESC[K" blanks the rest of the row.
std::vector<std::string> render(const std::string& raw, std::size_t columns) {
  std::vector<std::string> rows(1);
  std::size_t row = 0;
  std::size_t column = 0;
  bool wrapNext = false;  // the last column is written: the next character goes to the next row
  const auto nextRow = [&] {
    if (++row == rows.size()) rows.emplace_back();
  };
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      column = 0;
      wrapNext = false;
    } else if (raw[i] == '\n') {
      nextRow();
      wrapNext = false;
    } else if (raw.compare(i, 3, "\033[K") == 0) {
      rows[row].resize(std::min(rows[row].size(), column));
      wrapNext = false;
      i += 2;
    } else {
      if (wrapNext) {
        nextRow();
        column = 0;
        wrapNext = false;
      }
      if (rows[row].size() <= column) rows[row].resize(column + 1, ' ');
      rows[row][column] = raw[i];
      if (column + 1 < columns) ++column;
      else wrapNext = true;
    }
  }
  for (std::string& text : rows) text.erase(text.find_last_not_of(' ') + 1);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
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

// Figures as the line shows them: a percentage, amounts, a rate.
const std::string kAmount = R"([0-9]+(\.[0-9])? (B|KiB|MiB|GiB))";
const std::regex kFullFrame("(read|package) [0-9]{1,3}% " + kAmount + " / " + kAmount + " " + kAmount +
                            "/s");
const std::regex kPercentAndRate("[0-9]{1,3}% " + kAmount + "/s");

class BuildProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!havePseudoTerminals()) GTEST_SKIP() << "no pseudo-terminals here: " << std::strerror(errno);
    project_ = dir_.Path() / "demo";
    work_ = dir_.Path() / "work";
    fs::create_directories(work_);
    ASSERT_EQ(cli::Run({"create", "demo"}, dir_.Path()).status, 0);
  }

  // A file of 256 MiB that is all holes: no disk space, yet app.tgz reads and compresses every byte, which
  // keeps the build going for many frames.
  void addPayload() {
    ASSERT_TRUE(test_support::WriteSparseFile(project_ / "app/payload", {256 << 20, {}}));
  }

  ScratchDir dir_;
  fs::path project_, work_;
};

TEST_F(BuildProgressTest, DrawsTheLineOnATerminalAndErasesItBeforeEachPrintedLine) {
  addPayload();
  struct Case {
    const char* name;
    const char* removed;  // from the project before the build
    std::string want;     // standard output
  } const cases[] = {
      {"success", nullptr, kSuccess},
      {"verification fails", "cmd/main", kVerifying + "Packing failed. Required file cmd/main is missing\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.removed) fs::remove(project_ / c.removed);
    const TerminalOutcome outcome = buildOnTerminal(project_, work_);
    EXPECT_EQ(outcome.status, c.removed ? 1 : 0);
    const Screen screen = split(outcome.terminal);
    EXPECT_EQ(screen.printed, onTerminal(c.want));
    if (!c.removed) {
      EXPECT_FALSE(screen.frames.empty()) << outcome.terminal;
      // The one large file moves the line while it is read, not only once it is done.
      const std::regex partway("read [1-9][0-9]?% .*");
      EXPECT_TRUE(std::any_of(screen.frames.begin(), screen.frames.end(),
                              [&](const std::string& frame) { return std::regex_match(frame, partway); }))
          << outcome.terminal;
    }
    for (const std::string& frame : screen.frames) EXPECT_TRUE(std::regex_match(frame, kFullFrame)) << frame;
    EXPECT_FALSE(screen.frameLeftStanding) << outcome.terminal;
  }
}

// A line that wrapped would leave its first rows behind at each redraw.
TEST_F(BuildProgressTest, KeepsWithinANarrowTerminal) {
  addPayload();
  constexpr unsigned short kColumns = 22;
  const TerminalOutcome outcome = buildOnTerminal(project_, work_, {.columns = kColumns});
  EXPECT_EQ(outcome.status, 0);
  const Screen screen = split(outcome.terminal);
  EXPECT_EQ(screen.printed, onTerminal(kSuccess));
  ASSERT_FALSE(screen.frames.empty()) << outcome.terminal;
  for (const std::string& frame : screen.frames) EXPECT_LT(frame.size(), kColumns) << frame;
  EXPECT_TRUE(std::ranges::any_of(screen.frames, [](const std::string& frame) {
    return std::regex_search(frame, kPercentAndRate);
  })) << outcome.terminal;
  EXPECT_EQ(render(outcome.terminal, kColumns), render(onTerminal(kSuccess), kColumns)) << outcome.terminal;
}

TEST_F(BuildProgressTest, AnInterruptErasesTheLine) {
  addPayload();
  const TerminalOutcome outcome = buildOnTerminal(project_, work_, {.signalAtFirstFrame = SIGINT});
  EXPECT_EQ(outcome.status, 128 + SIGINT);
  const Screen screen = split(outcome.terminal);
  EXPECT_TRUE(onTerminal(kSuccess).starts_with(screen.printed)) << outcome.terminal;
  EXPECT_FALSE(screen.frameLeftStanding) << outcome.terminal;
  EXPECT_EQ(render(outcome.terminal, 80), render(screen.printed, 80)) << outcome.terminal;
}

TEST_F(BuildProgressTest, DrawsNothingWhenStandardErrorIsNoTerminal) {
  // Standard output alone on a terminal.
  const TerminalOutcome terminal = buildOnTerminal(project_, work_, {.stderrOnPipe = true});
  EXPECT_EQ(terminal.terminal, onTerminal(kSuccess));
  EXPECT_EQ(terminal.errPipe, "");
  EXPECT_EQ(terminal.status, 0);
  // Both on pipes.
  EXPECT_EQ(RunProgram("/usr/bin/env", {"OSTREL_PROGRESS_DELAY_MS=0", BinaryPath(), "build", project_.string()},
                       work_),
            (Outcome{kSuccess, "", 0}));
}

}  // namespace
}  // namespace cli
