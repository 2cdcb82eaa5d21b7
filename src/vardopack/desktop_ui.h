// Desktop UI entries: the records of a UI directory's config file and the checks against the manifest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "vardopack/checked_path.h"
#include "vardopack/manifest.h"
#include "vardopkg/json_decode.h"

namespace vardopack {

struct UiControl {
  std::int64_t ShowRoute = 0;
  std::int64_t Auth = 0;
  std::int64_t Port = 0;
  std::int64_t Path = 0;
  std::int64_t FullUrl = 0;
  std::string AccessPerm;
  std::string PortPerm;
  std::string PathPerm;
  std::string FullUrlPerm;
};

struct UiApp {
  std::string Titile;
  std::string Desc;
  std::string Icon;
  std::string Type;
  std::string Protocol;
  std::string Url;
  bool AllUsers = false;
  UiControl Control;
  bool NoDisplay = false;
  std::vector<std::string> FileTypes;
};

void DescribeJson(vardopkg::JsonRecord& record, UiControl& control);
void DescribeJson(vardopkg::JsonRecord& record, UiApp& app);

// Group key (".url" in the samples) to entry ID to entry.
using UiConfig = std::map<std::string, std::map<std::string, UiApp>>;

// One UI directory named by desktop_uidir: its entry IDs must start with uiName and a dot.
struct desktopUiDirInfo {
  std::string uiName;
  std::string uiDirName;
};

// Pieces separated by single spaces; "name:dir[:ignored]" or a bare directory with the app's name.
std::vector<desktopUiDirInfo> parseDesktopUiDir(std::string_view desktopUiDir, std::string_view appName);

// Checks every existing UI directory below baseDir, after refusing any named outside it. Reads appname,
// desktop_uidir and desktop_applaunchname, in that order.
util::Result<> checkUIConfig(const std::filesystem::path& baseDir, Manifest& manifest);

util::Result<UiConfig> parseUIConfig(const std::filesystem::path& path);

util::Result<> checkEntryNames(const UiConfig& config, std::string_view uiName, std::string_view uiDirName);

// What checkUIConfig looks at, below the project's top, with the UI base directory named base below it ("app",
// or "" for the top). Reads appname and desktop_uidir.
std::vector<CheckedPath> UiCheckedPaths(std::string_view base, Manifest& manifest);

// name below base, both "/"-separated below the project's top, cleaned lexically; "" for the top itself.
std::string BelowBase(std::string_view base, std::string_view name);

// Whether a UI directory's name keeps it inside the UI base directory: relative, with no drive, and not
// climbing out. A project must not pack, or have read, a directory of the machine that builds it.
bool IsInsideUiBase(std::string_view uiDirName);

// Why a UI directory that is not inside the base is refused (starting in lower case).
util::Error UiDirOutsideError(std::string_view uiDirName);

}  // namespace vardopack
