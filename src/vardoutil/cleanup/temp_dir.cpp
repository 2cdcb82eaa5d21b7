// Private, uniquely named temporary directories.
#include "vardoutil/cleanup/temp_dir.h"

#include <string>

#include "util/format.h"
#include "vardoutil/cleanup/system_temp_dir.h"
#include "vardoutil/cleanup/unique_entry.h"
#include "vardoutil/fs/create_new.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {

util::Result<RemoveOnExit> MakeTempDir(std::string_view prefix) {
  TRY_ASSIGN(const std::filesystem::path temp, SystemTempDir());
  // The attempt number is ignored: each attempt draws a new number below ten billion, so a prefix
  // "x-" may give "x-52" or "x-9123456789".
  const auto nameFor = [&](std::uint64_t) {
    return temp / PathFromText(std::string(prefix) + std::to_string(RandomBelow(10000000000ULL)));
  };
  TRY_ASSIGN(RemoveOnExit dir, MakeUniqueEntry(nameFor, 10000, CreatePrivateDir));
  // Running out of attempts is a success without an owner, which has to become a failure here.
  if (!dir.Owns()) {
    return util::Fail(util::Format("mkdir %s: too many names taken", PathText(temp / PathFromText(prefix))));
  }
  return dir;
}

}  // namespace vardoutil
