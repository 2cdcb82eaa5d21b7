// Running ostrel in slices from a test (POSIX hosts): started stopped, let go for a moment, stopped again,
// so that a signal can be sent at a point seen from outside while the program stands still.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/harness.h"

namespace cli {

// One ostrel run with its own temporary directory. Every signal goes to that one child, and only while
// it has not been reaped: a failed fork must never turn into a signal for every process of the user
// (kill(-1, ...)).
class SteppedRun {
 public:
  // Starts ostrel with the arguments in the working directory, with TMPDIR set to tmp, and leaves it
  // stopped before its first instruction.
  SteppedRun(const std::vector<std::string>& args, const std::filesystem::path& work,
             const std::filesystem::path& tmp);
  ~SteppedRun();  // a program still there is killed
  SteppedRun(const SteppedRun&) = delete;
  SteppedRun& operator=(const SteppedRun&) = delete;

  // Lets the program run for about the slice and stops it again; false once it has ended.
  bool Step(std::chrono::microseconds slice);

  // Lets the stopped program go on.
  void Resume();

  // Whether the program is still there (running, stopped or blocked).
  bool Running();

  // Sends the signal to the program (running or stopped), lets it go on and waits for its end.
  Outcome Interrupt(int signal);

  // Lets the program go on and waits for its end.
  Outcome Finish();

  // The program's process, to look at from outside while it stands still.
  pid_t Pid() const { return pid_; }

 private:
  void start(const std::vector<std::string>& args, const std::filesystem::path& work,
             const std::filesystem::path& tmp);
  bool send(int signal) const;
  void fail(const char* call);
  void end(int status);

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool ended_ = false;
  Outcome outcome_;
};

}  // namespace cli
