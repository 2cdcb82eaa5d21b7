// VerifyFiles: the fixed order of project checks, from the mandatory files to the wizard files.
#include "vardopack/verify.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "util/format.h"
#include "vardopack/descriptor_checks.h"
#include "vardopack/name_patterns.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/status.h"

namespace vardopack {
namespace {

namespace fs = std::filesystem;

// Only the first missing file is reported, so the order here decides which one the user sees.
constexpr std::array<std::string_view, 6> kMandatoryFiles{
    "manifest", "cmd/main", "config/privilege", "config/resource", "ICON.PNG", "ICON_256.PNG",
};

constexpr std::array<std::string_view, 4> kRequiredKeys{"appname", "version", "source", "display_name"};

// cmd/main is mandatory too, so its absence is normally reported by the earlier check, with that
// check's wording.
constexpr std::array<std::string_view, 7> kCmdScripts{
    "cmd/main",           "cmd/install_init",   "cmd/install_callback", "cmd/uninstall_init",
    "cmd/uninstall_callback", "cmd/upgrade_init", "cmd/upgrade_callback",
};

constexpr std::array<std::string_view, 5> kPlatforms{"x86", "arm", "loongarch", "risc-v", "all"};

// The lists name files with "/"; on disk the host's separator joins them.
fs::path join(const fs::path& dir, std::string_view relative) {
  return dir / vardoutil::PathFromText(relative).make_preferred();
}

util::Result<> checkCmdScripts(const fs::path& dir) {
  for (const std::string_view script : kCmdScripts) {
    if (!vardoutil::IsFileExist(join(dir, script))) {
      return util::Fail(util::Format("required file \"%s\" is missing", script));
    }
  }
  return {};
}

// Takes the manifest non-const because Get adds a key it does not find. A manifest without
// platform leaves here with an empty one, which a later SaveToFile writes out. A required key that
// is present but empty counts as missing.
util::Result<> checkManifestKeys(Manifest& manifest) {
  for (const std::string_view key : kRequiredKeys) {
    if (manifest.Get(key).empty()) {
      return util::Fail(util::Format("required field %s is missing in manifest file", key));
    }
  }
  if (!kAppNamePattern.MatchString(manifest.Get("appname"))) {
    return util::Fail(
        "the value of appname in manifest is invalid. It can only contain letters, numbers, hyphens (-), "
        "underscores (_), and dots (.). It must start and end with a letter or number");
  }
  const std::string platform = manifest.Get("platform");
  // An empty platform passes; any other value must equal a list entry exactly, including case.
  if (!platform.empty() && std::find(kPlatforms.begin(), kPlatforms.end(), platform) == kPlatforms.end()) {
    return util::Fail(
        "The value for platform in manifest is invalid. It must be one of x86, arm, loongarch, risc-v, or all. "
        "Default is x86.");
  }
  return {};
}

}  // namespace

// The error is the bare file name, which VerifyFiles puts into its own message.
util::Result<> checkMandatoryFiles(const fs::path& dir) {
  for (const std::string_view file : kMandatoryFiles) {
    if (!vardoutil::IsFileExist(join(dir, file))) return util::Fail(std::string(file));
  }
  return {};
}

// Names what VerifyFiles looks at, so a check added there belongs here too. Paths can repeat:
// manifest comes once with false from the mandatory list and once with true as a file whose
// content is read.
std::vector<CheckedPath> VerifiedPaths() {
  std::vector<CheckedPath> paths;
  for (const std::string_view file : kMandatoryFiles) paths.push_back({std::string(file), false});
  for (const std::string_view script : kCmdScripts) paths.push_back({std::string(script), false});
  for (const std::string_view read : {"manifest", "config/resource", "config/privilege"}) {
    paths.push_back({std::string(read), true});
  }
  paths.push_back({"wizard", false});
  for (const std::string_view name : kWizardFiles) paths.push_back({"wizard/" + std::string(name), true});
  return paths;
}

// The first failure ends the run, so the order of the steps decides which problem is reported. The
// mandatory files come first because the later steps open some of them, and the scripts are looked
// for only once manifest, resource and privilege have passed.
util::Result<Manifest> VerifyFiles(const fs::path& dir) {
  if (auto mandatory = checkMandatoryFiles(dir); !mandatory) {
    return util::Fail(util::Format("required file %w is missing", mandatory.error()));
  }
  const fs::path manifestPath = join(dir, "manifest");
  auto manifest = ParseManifest(manifestPath);
  if (!manifest) {
    return util::Fail(
        util::Format("parse manifest file %s failed: %w ", vardoutil::PathText(manifestPath), manifest.error()));
  }
  TRY(checkManifestKeys(*manifest));
  if (auto resource = checkResourceFile(join(dir, "config/resource")); !resource) {
    return util::Fail(util::Format("resource file config/resource is invalid, %w", resource.error()));
  }
  TRY(checkPrivilegeFile(join(dir, "config/privilege")));
  TRY(checkCmdScripts(dir));
  if (auto wizard = checkWizardDir(join(dir, "wizard")); !wizard) {
    return util::Fail(wizard.error().Wrapped("wizard dir wizard files is invalid, "));
  }
  // Hands over the manifest already parsed, including any key the checks added to it, so the
  // caller need not load the file again.
  return std::move(*manifest);
}

}  // namespace vardopack
