// What a run made and has not finished, owned by one object that removes it on every road out, an
// interrupt included (see interrupt.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "util/error.h"

namespace vardoutil {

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
  // longer removed. When finish fails the entry stays owned and the failure is returned; so it does, and
  // finish never runs, once an interrupt has arrived.
  util::Result<> Keep(const std::function<util::Result<>()>& finish = {});

 private:
  void removeQuietly() noexcept;

  std::uint64_t id_ = 0;
  std::filesystem::path path_;
};

}  // namespace vardoutil
