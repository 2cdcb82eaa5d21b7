// Desktop UI entries: the records of a UI directory's config file and the checks against the manifest.
#include "vardopack/desktop_ui.h"

#include <set>

#include "util/format.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/read_file.h"
#include "vardoutil/fs/status.h"

namespace vardopack {

namespace fs = std::filesystem;

// The strings are the member names of the config file and so part of its format; renaming a C++
// field is harmless, changing a string is not.
void DescribeJson(vardopkg::JsonRecord& record, UiControl& control) {
  record.Field("showRoute", control.ShowRoute);
  record.Field("auth", control.Auth);
  record.Field("port", control.Port);
  record.Field("path", control.Path);
  record.Field("fullUrl", control.FullUrl);
  record.Field("accessPerm", control.AccessPerm);
  record.Field("portPerm", control.PortPerm);
  record.Field("pathPerm", control.PathPerm);
  record.Field("fullUrlPerm", control.FullUrlPerm);
}

void DescribeJson(vardopkg::JsonRecord& record, UiApp& app) {
  // The JSON member is "title" although the field is spelled Titile.
  record.Field("title", app.Titile);
  record.Field("desc", app.Desc);
  record.Field("icon", app.Icon);
  record.Field("type", app.Type);
  record.Field("protocol", app.Protocol);
  record.Field("url", app.Url);
  record.Field("allUsers", app.AllUsers);
  record.Field("control", app.Control);
  record.Field("noDisplay", app.NoDisplay);
  record.Field("fileTypes", app.FileTypes);
}

// With the app name demo, "site:web  admin " gives {site, web} and {demo, admin}. Duplicates are
// kept, and the directory names are neither cleaned nor checked here; callers use IsInsideUiBase
// for that.
std::vector<desktopUiDirInfo> parseDesktopUiDir(std::string_view desktopUiDir, std::string_view appName) {
  // Only an empty text gives the default directory; a text of nothing but spaces gives no
  // directories at all.
  if (desktopUiDir.empty()) return {{std::string(appName), "ui"}};
  std::vector<desktopUiDirInfo> infos;
  std::size_t start = 0;
  // After the last piece start becomes size + 1, which ends the loop. With a trailing space start
  // equals size once, where substr still works and gives an empty piece.
  while (start <= desktopUiDir.size()) {
    const std::size_t end = std::min(desktopUiDir.find(' ', start), desktopUiDir.size());
    const std::string_view piece = desktopUiDir.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) {
      infos.push_back({std::string(appName), std::string(piece)});
      continue;
    }
    const std::string_view rest = piece.substr(colon + 1);
    // Cuts off whatever follows a second colon: "y:admin:extra" leaves "admin:extra" and then
    // "admin". Without a second colon, find returns npos and substr keeps the whole rest.
    infos.push_back({std::string(piece.substr(0, colon)), std::string(rest.substr(0, rest.find(':')))});
  }
  return infos;
}

util::Result<UiConfig> parseUIConfig(const fs::path& path) {
  auto content = vardoutil::ReadWholeFile(path);
  if (!content) {
    return util::Fail(util::Format("read config file %s failed: %w", vardoutil::PathText(path), content.error()));
  }
  auto config = vardopkg::DecodeJson<UiConfig>(*content);
  if (!config) {
    return util::Fail(util::Format("parse config file %s failed: %w", vardoutil::PathText(path), config.error()));
  }
  return std::move(*config);
}

util::Result<> checkEntryNames(const UiConfig& config, std::string_view uiName, std::string_view uiDirName) {
  // The dot is part of the prefix, so for demo the ID "demo.Admin" passes and "demoX.Admin" does
  // not.
  const std::string prefix = std::string(uiName) + ".";
  for (const auto& [group, entries] : config) {
    for (const auto& [id, app] : entries) {
      if (!id.starts_with(prefix)) {
        return util::Fail(
            util::Format("the entry name \"%s\" in \"app/%s/config\" should start with %s", id, uiDirName, uiName));
      }
    }
  }
  return {};
}

util::Result<> checkUIConfig(const fs::path& baseDir, Manifest& manifest) {
  const std::string appname = manifest.Get("appname");
  const std::string uidir = manifest.Get("desktop_uidir");
  const std::string launchName = manifest.Get("desktop_applaunchname");
  // IDs are gathered over every directory and group, so the launch name may be defined in any of
  // them.
  std::set<std::string> entryIds;
  bool found = false;
  std::string reportedDir;
  const std::vector<desktopUiDirInfo> dirs = parseDesktopUiDir(uidir, appname);
  // All names are tested before the first file is opened; in a joint loop, an earlier directory
  // would already have been read when a later one is refused.
  for (const desktopUiDirInfo& info : dirs) {
    if (!IsInsideUiBase(info.uiDirName)) return util::Fail(UiDirOutsideError(info.uiDirName));
  }
  for (const desktopUiDirInfo& info : dirs) {
    const fs::path dir = baseDir / vardoutil::PathFromText(info.uiDirName);
    // An absent directory is no error here, but one that exists must have a config file.
    if (!vardoutil::IsFileExist(dir)) continue;
    if (!vardoutil::IsFileExist(dir / "config")) {
      return util::Fail(util::Format("required file \"app/%s/config\" is missing", info.uiDirName));
    }
    TRY_ASSIGN(const UiConfig config, parseUIConfig(dir / "config"));
    TRY(checkEntryNames(config, info.uiName, info.uiDirName));
    for (const auto& [group, entries] : config) {
      for (const auto& [id, app] : entries) entryIds.insert(id);
    }
    found = true;
    // Ends up as the last directory that was read, the one named in the message below even if
    // several were searched.
    reportedDir = info.uiDirName;
  }
  // The launch name is tested only if it is set and at least one UI directory exists; without one
  // there is nothing to match it against.
  if (launchName.empty() || !found || entryIds.contains(launchName)) return {};
  return util::Fail(util::Format(
      "the value of desktop_applaunchname in manifest does not match any entry name defined in app/%s/config",
      reportedDir));
}

std::string BelowBase(std::string_view base, std::string_view name) {
  // Base "app" and name "./ui/" give "app/ui". An empty base puts a slash in front, so "ui"
  // becomes "/ui" and the slash is taken off again below.
  const std::string cleaned = vardoutil::CleanPathText(std::string(base) + "/" + std::string(name), '/');
  if (cleaned == "." || cleaned == "/") return "";
  return cleaned.starts_with('/') ? cleaned.substr(1) : cleaned;
}

std::vector<CheckedPath> UiCheckedPaths(std::string_view base, Manifest& manifest) {
  const std::string appname = manifest.Get("appname");
  std::vector<CheckedPath> paths;
  for (const desktopUiDirInfo& info : parseDesktopUiDir(manifest.Get("desktop_uidir"), appname)) {
    // Left out without an error, because checkUIConfig refuses such a name before it looks at any
    // file.
    if (!IsInsideUiBase(info.uiDirName)) continue;
    const std::string dir = BelowBase(base, info.uiDirName);
    // dir is empty when the UI directory is the project's top, which needs no entry of its own;
    // its config file is still listed, simply as "config".
    if (!dir.empty()) paths.push_back({dir, false});
    paths.push_back({BelowBase(dir, "config"), true});
  }
  return paths;
}

bool IsInsideUiBase(std::string_view uiDirName) {
  const fs::path name = vardoutil::PathFromText(uiDirName);
  // Both tests are needed: on Windows "C:ui" has a drive but no root directory, while "/ui" has a
  // root directory but no drive.
  if (name.has_root_name() || name.has_root_directory()) return false;
  const std::string cleaned = vardoutil::CleanPathText(uiDirName, '/');
  // Cleaning first brings hidden climbs to the front: "ui/../../x" becomes "../x" and is refused,
  // while "a/../ui" becomes "ui" and passes. The slash in "../" keeps a plain name such as "..ui"
  // allowed. The test is on text alone and does not follow links.
  return cleaned != ".." && !cleaned.starts_with("../");
}

util::Error UiDirOutsideError(std::string_view uiDirName) {
  return util::Error(util::Format("the UI directory \"%s\" named by desktop_uidir lies outside app/", uiDirName));
}

}  // namespace vardopack
