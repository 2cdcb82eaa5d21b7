// The build's progress line on standard error.
#include "cmd/build/progress.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <system_error>

#include "cmd/build/terminal.h"
#include "util/output.h"
#include "vardoutil/cleanup/interrupt.h"

namespace cmd::build {
namespace {

// At most ten frames a second.
constexpr std::chrono::milliseconds kInterval{100};

// What a terminal that does not tell its width is taken to have.
constexpr std::size_t kAssumedColumns = 80;

constexpr const char* kPhaseNames[] = {"read", "package"};

// A line may take all but the last column: a character there wraps the line on some terminals, and
// Windows consoles move the cursor to the next row.
std::size_t usableColumns(std::size_t columns) { return (columns == 0 ? kAssumedColumns : columns) - 1; }

std::string printed(const char* format, double value, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, format, value, unit);
  return text;
}

// Both amounts in the unit that suits the total, so that they read against each other.
std::string amounts(std::uint64_t done, std::uint64_t total) {
  if (total < 1024) return std::to_string(done) + " B / " + std::to_string(total) + " B";
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  std::uint64_t scale = 1024;
  std::size_t unit = 0;
  while (unit + 1 < std::size(kUnits) && total >= scale * 1024) {
    scale *= 1024;
    ++unit;
  }
  const auto inUnit = [scale](std::uint64_t bytes) { return static_cast<double>(bytes) / static_cast<double>(scale); };
  return printed("%.1f %s", inUnit(done), kUnits[unit]) + " / " + printed("%.1f %s", inUnit(total), kUnits[unit]);
}

// Whole percents, rounded down, so that 100% means done; more than the total (a file that grew) is 100%.
std::string percentage(std::uint64_t done, std::uint64_t total) {
  if (done >= total) return "100%";
  const double share = static_cast<double>(done) / static_cast<double>(total);
  return std::to_string(std::min(static_cast<int>(share * 100), 99)) + "%";
}

// Three figures at most, in the unit that keeps them under a thousand.
std::string rate(double bytesPerSecond) {
  static constexpr const char* kUnits[] = {"B/s", "KiB/s", "MiB/s", "GiB/s", "TiB/s"};
  double value = std::max(bytesPerSecond, 0.0);
  std::size_t unit = 0;
  while (value >= 999.5 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  return printed(unit == 0 || value >= 99.95 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
}

}  // namespace

std::string FormatProgress(Phase phase, const ProgressFigures& figures, std::size_t columns) {
  if (figures.total == 0) return "";
  const std::string name = kPhaseNames[static_cast<int>(phase)];
  const std::string percent = percentage(figures.done, figures.total);
  const std::string speed = rate(figures.bytesPerSecond);
  const std::size_t room = usableColumns(columns);
  for (std::string frame : {name + " " + percent + " " + amounts(figures.done, figures.total) + " " + speed,
                            name + " " + percent + " " + speed, percent + " " + speed, name + " " + percent,
                            percent}) {
    if (frame.size() <= room) return frame;
  }
  return "";
}

void RateMeter::Restart(Clock::time_point now, std::uint64_t done) {
  count_ = 0;
  Add(now, done);
}

void RateMeter::Add(Clock::time_point now, std::uint64_t done) {
  newest_ = count_ == 0 ? 0 : (newest_ + 1) % kSamples;
  samples_[newest_] = {now, done};
  count_ = std::min(count_ + 1, kSamples);
}

double RateMeter::BytesPerSecond() const {
  if (count_ < 2) return 0;
  const Sample& newest = samples_[newest_];
  const Sample& oldest = samples_[(newest_ + kSamples + 1 - count_) % kSamples];
  const std::chrono::duration<double> elapsed = newest.time - oldest.time;
  if (elapsed.count() <= 0 || newest.done < oldest.done) return 0;
  return static_cast<double>(newest.done - oldest.done) / elapsed.count();
}

ProgressLine::ProgressLine(bool enabled, std::chrono::milliseconds delay)
    : enabled_(enabled), delay_(delay), start_(Clock::now()) {
  if (!enabled_) return;
  try {
    ticker_ = std::thread([this] { tick(); });
  } catch (const std::system_error&) {
    // No thread to keep the line fresh: better none than a stale one.
    enabled_ = false;
  }
}

ProgressLine::~ProgressLine() {
  if (!enabled_) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  ticker_.join();
  try {
    erase();
  } catch (...) {
    // Out of memory for the few bytes that erase it: the line stays, the build's outcome is unchanged.
  }
}

vardoutil::ByteProgress* ProgressLine::Begin(Phase phase) {
  if (!enabled_) return nullptr;
  const std::lock_guard lock(mutex_);
  vardoutil::ByteProgress& counters = counters_[static_cast<int>(phase)];
  counters.total = 0;
  counters.done = 0;
  phase_ = phase;
  rate_.Restart(Clock::now(), 0);
  return &counters;
}

void ProgressLine::Print(const std::string& text) {
  if (!enabled_) {
    util::WriteStdout(text);
    return;
  }
  const std::lock_guard lock(mutex_);
  phase_.reset();
  erase();
  // Written whole and unbuffered, so the line is out before the next frame.
  util::WriteStdout(text);
}

// An exception leaving a thread would end the program; out of memory, the line merely stops moving.
void ProgressLine::tick() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, kInterval);
    try {
      if (!stopping_) drawIfDue(Clock::now());
    } catch (...) {
      return;
    }
  }
}

// Called with the mutex held. The width is asked anew for each frame, so that the line follows the
// terminal when it is resized.
void ProgressLine::drawIfDue(Clock::time_point now) {
  if (!phase_ || now - start_ < delay_ || (lastDraw_ && now - *lastDraw_ < kInterval)) return;
  const vardoutil::ByteProgress& counters = counters_[static_cast<int>(*phase_)];
  const std::uint64_t done = counters.done;
  rate_.Add(now, done);
  const std::size_t columns = StderrColumns();
  const std::string text = FormatProgress(*phase_, {done, counters.total, rate_.BytesPerSecond()}, columns);
  if (text.empty()) {
    erase();
    return;
  }
  // What wipes any frame this terminal can hold, for an interrupt that ends the build mid-phase; set
  // before the frame is out, so that an interrupt arriving in between still finds it.
  vardoutil::SetInterruptErasure(RedrawLine("", usableColumns(columns)));
  write(RedrawLine(text, std::min(width_, usableColumns(columns))));
  width_ = text.size();
  shown_ = true;
  lastDraw_ = now;
}

// Called with the mutex held.
void ProgressLine::erase() {
  if (!shown_) return;
  write(RedrawLine("", std::min(width_, usableColumns(StderrColumns()))));
  vardoutil::SetInterruptErasure("");
  width_ = 0;
  shown_ = false;
}

void ProgressLine::write(const std::string& bytes) { util::WriteStderr(bytes); }

}  // namespace cmd::build
