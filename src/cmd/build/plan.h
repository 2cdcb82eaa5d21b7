// What a build reads, stages and packs, decided once from the project's manifest and what its top holds:
// where the payload comes from, which directories app.tgz takes after it, and what the checks look at.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vardopack/manifest.h"

namespace cmd::build {

struct BuildPlan {
  // app/'s entries are app.tgz's first members, each under its own name; without app, bin is.
  bool appPayload = false;
  // app.tgz's members after config that the payload does not hold (UI directories), below the project's
  // top, in order; each is stored under its last name.
  std::vector<std::string> uiDirs;
  // Below the project's top: whether the checks, or the package's choice of members, read it (true) or only
  // ask whether it is there and what it is (false).
  std::map<std::string, bool, std::less<>> checked;
};

// appExists: whether the project has app (through links, of any kind); isAppEntry(name): whether app/ holds
// an entry of that name. Reads the manifest's keys in a copy of its own, so that the checks' reading still
// decides where a key missing from the manifest is added.
BuildPlan MakePlan(vardopack::Manifest& manifest, bool appExists, const std::function<bool(std::string_view)>& isAppEntry);

// The name app.tgz takes from both the payload and the project's top: app/config would be lost on install.
inline constexpr std::string_view kAppConfig = "app/config";

}  // namespace cmd::build
