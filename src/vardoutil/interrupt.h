// Ending a run on an interrupt without leaving anything half-made behind: what the run made and has not
// finished is owned by a RemoveOnExit, which removes it on every road out, an interrupt included.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "util/error.h"

namespace vardoutil {

// Takes over SIGINT, SIGTERM and SIGHUP on POSIX hosts, and Ctrl-C, Ctrl-Break, closing the console,
// logging off and shutting down on Windows: everything owned by a RemoveOnExit is removed, then the
// process ends as the signal would have ended it (POSIX: the signal is raised again with its default
// action, so the status is 128 + its number; Windows: STATUS_CONTROL_C_EXIT). A signal that the parent
// set to be ignored (nohup, a background job) stays ignored. Call once, before any other thread starts:
// threads inherit the signal mask that leaves the signals to the one thread waiting for them.
void InstallInterruptHandlers();

// For the end of a run, just before the process exits: when an interrupt has already arrived, waits for
// it to end the process, so that the exit status tells of it even if the work got done meanwhile.
void AwaitArrivedInterrupt();

// The bytes that erase what the run keeps redrawn on standard error (a progress line), written as they
// are when an interrupt ends the run; empty when nothing needs erasing. Set under the lock that the
// interrupt takes, so that it never finds them half set; without memory for them, nothing is erased.
void SetInterruptErasure(std::string_view bytes) noexcept;

// An entry (a file or a directory tree) that the run made and has not finished. It is removed when its
// owner goes out of scope, unless kept; if an interrupt comes first, the interrupt removes it. Making,
// removing and keeping an entry and the interrupt's removal exclude each other, so an entry is never
// made without an owner, and exactly one of the owner and the interrupt removes it; once an interrupt has
// begun, an owner that tries any of them waits for the process to end.
class RemoveOnExit {
 public:
  RemoveOnExit() = default;  // owns nothing
  RemoveOnExit(RemoveOnExit&& other) noexcept;
  RemoveOnExit& operator=(RemoveOnExit&& other) noexcept;
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;
  ~RemoveOnExit();

  // Makes the entry at path with make, which returns true when it made it and false when the name is
  // taken; the result owns the entry when it was made, and nothing otherwise.
  static util::Result<RemoveOnExit> Make(const std::filesystem::path& path,
                                         const std::function<util::Result<bool>()>& make);

  bool Owns() const { return id_ != 0; }
  const std::filesystem::path& Path() const { return path_; }

  // Removes the entry now, until it is really gone (see RemoveTree), and stops owning it.
  util::Result<> Remove();

  // The entry is finished: finish (a rename into place, say) runs, and when it succeeds the entry is no
  // longer removed. When finish fails the entry stays owned and the failure is returned.
  util::Result<> Keep(const std::function<util::Result<>()>& finish = {});

 private:
  void removeQuietly() noexcept;

  std::uint64_t id_ = 0;
  std::filesystem::path path_;
};

}  // namespace vardoutil
