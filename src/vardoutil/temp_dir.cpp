// Private, uniquely named temporary directories, and removing trees whatever their permission bits.
#include <random>
#include <string>

#include "util/format.h"
#include "util/text.h"
#include "vardoutil/exclusive.h"

namespace vardoutil {

namespace fs = std::filesystem;

util::Result<std::filesystem::path> MakeTempDir(std::string_view prefix) {
  std::error_code error;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return util::Fail(util::ReasonText(error.message()));
  std::random_device seed;
  std::mt19937_64 random(seed());
  // Another process may take a name between our choice and the creation; the exclusive create tells.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const std::filesystem::path candidate = temp / (std::string(prefix) + std::to_string(random() % 10000000000ULL));
    TRY_ASSIGN(const bool created, CreatePrivateDir(candidate));
    if (created) return candidate;
  }
  return util::Fail(util::Format("mkdir %s: too many names taken", (temp / std::string(prefix)).string()));
}

void RemoveTree(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (!error) return;
  // A directory without owner write permission keeps its entries; open every directory up (each before
  // the iterator descends into it) and retry.
  std::error_code ignored;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  error.clear();
  for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path, ignored);
}

}  // namespace vardoutil
