// The build's progress line on standard error: the phase and the bytes done out of the total, redrawn in
// place while a long build runs and erased before anything else is printed.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "vardoutil/fs/byte_progress.h"

namespace cmd::build {

enum class Phase { kCopy, kAppTgz, kPackage };

// "copy 1.5 MiB / 20.0 MiB"; only the phase's name while its total is not known yet.
std::string FormatProgress(Phase phase, std::uint64_t done, std::uint64_t total);

// The operations only bump the counters that Begin hands out. A ticker thread redraws the line every
// tenth of a second, since the build's own thread may sit in one long call (a large file's copy, the
// package's flush to disk) and would leave the line stale; the build's thread draws a phase's first
// frame at once when the delay is over, and erases the line. Every write to the terminal and every
// line the build prints go through one mutex, so a frame never lands inside a printed line.
class ProgressLine {
 public:
  // With enabled false nothing is ever drawn, no thread runs and Print writes standard output alone.
  ProgressLine(bool enabled, std::chrono::milliseconds delay);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The counters of the phase that starts now, or null when no line is drawn: the operation then need
  // not size or count anything.
  vardoutil::ByteProgress* Begin(Phase phase);
  // Ends the phase that runs, erases the line and writes text on standard output; the line stays away
  // until the next Begin.
  void Print(const std::string& text);

 private:
  using Clock = std::chrono::steady_clock;

  void tick();
  void drawIfDue(Clock::time_point now);
  void erase();
  void write(const std::string& bytes);

  bool enabled_;
  const std::chrono::milliseconds delay_;
  const Clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::optional<Phase> phase_;
  std::array<vardoutil::ByteProgress, 3> counters_;
  std::optional<Clock::time_point> lastDraw_;
  std::size_t width_ = 0;  // of the frame on the terminal; 0 when none is
  bool shown_ = false;
  std::thread ticker_;
};

}  // namespace cmd::build
