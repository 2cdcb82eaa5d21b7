// The build's own project rules on top of VerifyFiles: English translations and entry-ID length.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "vardopack/checked_path.h"
#include "vardopack/manifest.h"

namespace cmd::build {

inline constexpr std::size_t kMaxEntryIdBytes = 32;

// An i18n directory, when there is one, must hold en or en-US.
util::Result<> checkI18n(const std::filesystem::path& projectDir);

// No entry ID in the UI entries files may exceed kMaxEntryIdBytes. Reads appname, then desktop_uidir.
util::Result<> checkEntryIDs(const std::filesystem::path& projectDir, vardopack::Manifest& manifest);

// What the two checks look at, below the project's top, with the UI base directory named base below it
// ("app", or "" for the top). Reads appname, then desktop_uidir.
std::vector<vardopack::CheckedPath> BuildCheckedPaths(std::string_view base, vardopack::Manifest& manifest);

// The UI directory names this check derives from desktop_uidir: white-space separated fields, each
// taken after its first ":".
std::vector<std::string> desktopUIDirs(std::string_view uidir, std::string_view appname);

}  // namespace cmd::build
