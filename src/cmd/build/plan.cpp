// The build's plan: the payload's root, app.tgz's UI directories and the paths the checks look at.
#include "cmd/build/plan.h"

#include <algorithm>

#include "cmd/build/checks.h"
#include "vardopack/desktop_ui.h"
#include "vardopack/package.h"
#include "vardopack/verify.h"

namespace cmd::build {
namespace {

void addChecked(BuildPlan& plan, const std::vector<vardopack::CheckedPath>& paths) {
  for (const vardopack::CheckedPath& checked : paths) {
    if (checked.path.empty()) continue;
    plan.checked[checked.path] = plan.checked[checked.path] || checked.read;
  }
}

// app.tgz's members are app/'s entries (or bin) and config, then each UI directory named by desktop_uidir
// that is none of those; an empty desktop_uidir names none, though the checks then look at ui.
std::vector<std::string> uiDirsToAdd(vardopack::Manifest& manifest, bool appPayload,
                                     const std::function<bool(std::string_view)>& isAppEntry) {
  const std::string uidir = manifest.Get("desktop_uidir");
  std::vector<std::string> dirs;
  if (uidir.empty()) return dirs;
  const std::string base = appPayload ? "app" : "";
  for (const vardopack::desktopUiDirInfo& info : vardopack::parseDesktopUiDir(uidir, manifest.Get("appname"))) {
    if (!vardopack::IsInsideUiBase(info.uiDirName)) continue;
    const std::string dir = vardopack::BelowBase(base, info.uiDirName);
    // The project's top itself would go into app.tgz whole, under the folder's own name.
    if (dir.empty()) continue;
    const bool inPayload = appPayload ? dir.starts_with("app/") && dir.find('/', 4) == std::string::npos &&
                                            isAppEntry(std::string_view(dir).substr(4))
                                      : dir == "bin";
    if (inPayload || dir == "config" || std::find(dirs.begin(), dirs.end(), dir) != dirs.end()) continue;
    dirs.push_back(dir);
  }
  return dirs;
}

}  // namespace

BuildPlan MakePlan(vardopack::Manifest& manifest, bool appExists,
                   const std::function<bool(std::string_view)>& isAppEntry) {
  BuildPlan plan;
  plan.appPayload = appExists;
  const std::string base = appExists ? "app" : "";
  addChecked(plan, vardopack::VerifiedPaths());
  addChecked(plan, BuildCheckedPaths(base, manifest));
  addChecked(plan, vardopack::UiCheckedPaths(base, manifest));
  // Whether a member goes into the package is whether it is there, through links.
  for (const std::string_view member : vardopack::kPackageMembers) {
    if (member != vardopack::kAppTgz) addChecked(plan, {{std::string(member), false}});
  }
  addChecked(plan, {{"app", false}, {std::string(kAppConfig), false}});
  plan.uiDirs = uiDirsToAdd(manifest, appExists, isAppEntry);
  return plan;
}

}  // namespace cmd::build
