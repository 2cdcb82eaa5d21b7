// The build's progress line on standard error.
#include "cmd/build/progress.h"

#include <cstdio>
#include <system_error>

#include "cmd/build/terminal.h"
#include "util/output.h"

namespace cmd::build {
namespace {

// At most ten frames a second.
constexpr std::chrono::milliseconds kInterval{100};

constexpr const char* kPhaseNames[] = {"copy", "app.tgz", "package"};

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
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %s / %.1f %s", static_cast<double>(done) / static_cast<double>(scale),
                kUnits[unit], static_cast<double>(total) / static_cast<double>(scale), kUnits[unit]);
  return text;
}

}  // namespace

std::string FormatProgress(Phase phase, std::uint64_t done, std::uint64_t total) {
  const std::string name = kPhaseNames[static_cast<int>(phase)];
  if (total == 0) return name;
  return name + " " + amounts(done, total);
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
  drawIfDue(Clock::now());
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

// Called with the mutex held.
void ProgressLine::drawIfDue(Clock::time_point now) {
  if (!phase_ || now - start_ < delay_ || (lastDraw_ && now - *lastDraw_ < kInterval)) return;
  const vardoutil::ByteProgress& counters = counters_[static_cast<int>(*phase_)];
  const std::string text = FormatProgress(*phase_, counters.done, counters.total);
  write(RedrawLine(text, width_));
  width_ = text.size();
  shown_ = true;
  lastDraw_ = now;
}

// Called with the mutex held.
void ProgressLine::erase() {
  if (!shown_) return;
  write(RedrawLine("", width_));
  width_ = 0;
  shown_ = false;
}

void ProgressLine::write(const std::string& bytes) { util::WriteStderr(bytes); }

}  // namespace cmd::build
