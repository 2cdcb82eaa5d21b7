// A new entry under a name nobody else has taken.
#include "vardoutil/cleanup/unique_entry.h"

#include <random>

namespace vardoutil {

util::Result<RemoveOnExit> MakeUniqueEntry(const std::function<std::filesystem::path(std::uint64_t attempt)>& nameFor,
                                           std::uint64_t attempts,
                                           util::Result<bool> (*make)(const std::filesystem::path&)) {
  for (std::uint64_t attempt = 0; attempt < attempts; ++attempt) {
    const std::filesystem::path candidate = nameFor(attempt);
    // Another process may take the name between our choice and the creation; the exclusive create tells.
    TRY_ASSIGN(RemoveOnExit entry, RemoveOnExit::Make(candidate, [&] { return make(candidate); }));
    if (entry.Owns()) return entry;
  }
  return RemoveOnExit();
}

std::uint64_t RandomBelow(std::uint64_t bound) {
  thread_local std::mt19937_64 random(std::random_device{}());
  return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(random);
}

}  // namespace vardoutil
