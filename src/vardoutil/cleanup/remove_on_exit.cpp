// The registry behind RemoveOnExit: every entry a run owns, under the one lock that the interrupt takes.
#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "util/interrupted.h"
#include "vardoutil/cleanup/interrupt.h"
#include "vardoutil/cleanup/interrupt_cleanup.h"
#include "vardoutil/cleanup/remove_on_exit.h"
#include "vardoutil/fs/remove_tree.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

struct Registry {
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, fs::path>> entries;  // in the order they were made
  std::uint64_t lastId = 0;
  std::string erasure;  // for standard error

  void Erase(std::uint64_t id) {
    std::erase_if(entries, [id](const auto& entry) { return entry.first == id; });
  }
};

// Made before main runs and never destroyed: the interrupt may use it until the very end, while the
// main thread runs the exit handlers.
Registry* const kRegistry = new Registry;

Registry& registry() { return *kRegistry; }

}  // namespace

RemoveOnExit::RemoveOnExit(RemoveOnExit&& other) noexcept
    : id_(std::exchange(other.id_, 0)), path_(std::move(other.path_)) {}

RemoveOnExit& RemoveOnExit::operator=(RemoveOnExit&& other) noexcept {
  if (this != &other) {
    removeQuietly();
    id_ = std::exchange(other.id_, 0);
    path_ = std::move(other.path_);
  }
  return *this;
}

RemoveOnExit::~RemoveOnExit() { removeQuietly(); }

void RemoveOnExit::removeQuietly() noexcept {
  if (!Owns()) return;
  // Failures to remove a temporary entry are not reported; one that could not even be attempted (no
  // memory left) stays registered, so an interrupt would still try.
  try {
    (void)Remove();
  } catch (...) {
    id_ = 0;
  }
}

util::Result<RemoveOnExit> RemoveOnExit::Make(const fs::path& path,
                                              const std::function<util::Result<bool>()>& make) {
  Registry& entries = registry();
  RemoveOnExit owner;
  owner.path_ = path;
  const std::lock_guard lock(entries.mutex);
  // Registered before it is made: growing the list may fail, and then nothing has been made.
  entries.entries.emplace_back(++entries.lastId, path);
  util::Result<bool> made = false;
  try {
    made = make();
  } catch (...) {
    entries.entries.pop_back();
    throw;
  }
  if (!made || !*made) {
    entries.entries.pop_back();
    if (!made) return std::unexpected(std::move(made).error());
    return RemoveOnExit();
  }
  owner.id_ = entries.lastId;
  return owner;
}

util::Result<> RemoveOnExit::Remove() {
  if (!Owns()) return {};
  Registry& entries = registry();
  const std::lock_guard lock(entries.mutex);
  auto removed = RemoveTree(path_);
  // A removal the system refused once (a busy disk, a scanner on Windows) is tried once more.
  if (!removed) removed = RemoveTree(path_);
  entries.Erase(std::exchange(id_, 0));
  return removed;
}

util::Result<> RemoveOnExit::Keep(const std::function<util::Result<>()>& finish) {
  if (!Owns()) return {};
  Registry& entries = registry();
  const std::lock_guard lock(entries.mutex);
  // An interrupt that has arrived is removing, or about to remove, what the run made: nothing it owns may
  // become finished work behind its back.
  if (InterruptArrived()) return util::Fail("interrupted");
  if (finish) TRY(finish());
  entries.Erase(std::exchange(id_, 0));
  return {};
}

void SetInterruptErasure(std::string_view bytes) noexcept {
  Registry& entries = registry();
  const std::lock_guard lock(entries.mutex);
  // What the screen showed when the interrupt came: the output has fallen silent since, so whatever
  // erases it now never reaches the screen.
  if (util::Interrupted()) return;
  try {
    entries.erasure.assign(bytes);
  } catch (...) {
    entries.erasure.clear();
  }
}

void RemoveUnfinishedForInterrupt(void (*stopOtherThreads)()) {
  Registry& entries = registry();
  entries.mutex.lock();  // for good: the process ends next
  if (stopOtherThreads != nullptr) stopOtherThreads();
  // First, so that the screen is clean while a large tree goes.
  WriteStderrForInterrupt(entries.erasure);
  for (auto entry = entries.entries.rbegin(); entry != entries.entries.rend(); ++entry) {
    RemoveTreeForInterrupt(entry->second);
  }
}

}  // namespace vardoutil
