// The build's progress line on standard error: the phase, how far it is and how fast it goes, redrawn in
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

// read: the project walked once, its staged entries copied and app/ compressed into the package on the
// way; package: the members after app.tgz, and the package put on the disk.
enum class Phase { kRead, kPackage };

struct ProgressFigures {
  std::uint64_t done = 0;
  std::uint64_t total = 0;  // 0 while not known
  double bytesPerSecond = 0;
};

// The frame for a terminal of the given width (0 when it does not say): "read 45% 1.5 MiB / 3.0 MiB
// 12.3 MiB/s", one column short of the width so that it never wraps, dropping the amounts, then the
// phase, then the rate where it does not fit. Empty while the total is not known, and where not even
// the percentage fits.
std::string FormatProgress(Phase phase, const ProgressFigures& figures, std::size_t columns);

// Bytes per second over about the last second, from samples of a counter taken as frames are drawn.
class RateMeter {
 public:
  using Clock = std::chrono::steady_clock;

  // Forgets the samples before: a new phase starts counting from done at now.
  void Restart(Clock::time_point now, std::uint64_t done);
  void Add(Clock::time_point now, std::uint64_t done);
  double BytesPerSecond() const;

 private:
  struct Sample {
    Clock::time_point time;
    std::uint64_t done = 0;
  };
  // Ten frames a second: the eleventh sample back is a second old.
  static constexpr std::size_t kSamples = 11;

  std::array<Sample, kSamples> samples_{};
  std::size_t count_ = 0;
  std::size_t newest_ = 0;
};

// The operations only bump the counters that Begin hands out. A ticker thread draws the line every
// tenth of a second once the phase's total is known, since the build's own thread may sit in one long
// call (a large file's copy, the package's flush to disk) and would leave the line stale. Each frame is
// cut to the terminal's width as it is then, and an interrupt that ends the build erases the line.
// Every write to the terminal and every line the build prints go through one mutex, so a frame never
// lands inside a printed line.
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
  using Clock = RateMeter::Clock;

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
  std::array<vardoutil::ByteProgress, 2> counters_;
  RateMeter rate_;
  std::optional<Clock::time_point> lastDraw_;
  std::size_t width_ = 0;  // of the frame on the terminal; 0 when none is
  bool shown_ = false;
  std::thread ticker_;
};

}  // namespace cmd::build
