// Private, uniquely named temporary directories.
#include <random>
#include <string>

#include "util/format.h"
#include "util/text.h"
#include "vardoutil/exclusive.h"
#include "vardoutil/path_text.h"

namespace vardoutil {

util::Result<RemoveOnExit> MakeTempDir(std::string_view prefix) {
  std::error_code error;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return util::Fail(util::ReasonText(error.message()));
  std::random_device seed;
  std::mt19937_64 random(seed());
  // Another process may take a name between our choice and the creation; the exclusive create tells.
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const std::filesystem::path candidate = temp / PathFromText(std::string(prefix) + std::to_string(random() % 10000000000ULL));
    TRY_ASSIGN(RemoveOnExit dir, RemoveOnExit::Make(candidate, [&] { return CreatePrivateDir(candidate); }));
    if (dir.Owns()) return dir;
  }
  return util::Fail(util::Format("mkdir %s: too many names taken", PathText(temp / PathFromText(prefix))));
}

}  // namespace vardoutil
