// The build's own project rules on top of VerifyFiles: English translations and entry-ID length.
#include "cmd/build/checks.h"

#include <map>

#include "util/format.h"
#include "util/text.h"
#include "vardopack/desktop_ui.h"
#include "util/unicode.h"
#include "util/utf8.h"
#include "vardopkg/json_decode.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/read_file.h"
#include "vardoutil/fs/status.h"

namespace cmd::build {
namespace {

namespace fs = std::filesystem;

std::vector<std::string_view> fields(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    const util::DecodedRune decoded = util::DecodeRune(text.substr(i));
    // An invalid byte decodes as U+FFFD, which is no space, so it stays inside its field.
    const bool space = util::IsSpace(decoded.rune);
    if (space && start != std::string_view::npos) {
      out.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = i;
    }
    i += decoded.width;
  }
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

// Member names of every inner object, or nothing when the file is not an object of objects: its shape
// is judged later, by the UI check of the assembly.
std::vector<std::string> entryIds(const std::string& content) {
  using Groups = std::map<std::string, std::map<std::string, vardopkg::JsonValue>>;
  const util::Result<Groups> groups = vardopkg::DecodeJson<Groups>(content);
  std::vector<std::string> ids;
  if (!groups) return ids;
  for (const auto& [group, entries] : *groups) {
    for (const auto& [id, ignored] : entries) ids.push_back(id);
  }
  return ids;
}

}  // namespace

util::Result<> checkI18n(const fs::path& projectDir) {
  const fs::path i18n = projectDir / "i18n";
  TRY_ASSIGN(const vardoutil::EntryType type, vardoutil::EntryTypeOf(i18n, vardoutil::FollowLinks::kYes));
  if (type != vardoutil::EntryType::kDirectory) return {};
  if (vardoutil::IsFileExist(i18n / "en") || vardoutil::IsFileExist(i18n / "en-US")) return {};
  return util::Fail("The i18n directory must contain en or en-US file.");
}

util::Result<> checkEntryIDs(const fs::path& projectDir, vardopack::Manifest& manifest) {
  const std::string appname = manifest.Get("appname");
  const fs::path base = vardoutil::IsFileExist(projectDir / "app") ? projectDir / "app" : projectDir;
  const std::string uidir = manifest.Get("desktop_uidir");
  const std::vector<std::string> names = desktopUIDirs(uidir, appname);
  for (const std::string& name : names) {
    if (!vardopack::IsInsideUiBase(name)) return util::Fail(util::CapitalizeFirst(vardopack::UiDirOutsideError(name).Message()));
  }
  for (const std::string& name : names) {
    const fs::path config = base / vardoutil::PathFromText(name) / "config";
    if (!vardoutil::IsFileExist(config)) continue;
    TRY_ASSIGN(const std::string content, vardoutil::ReadWholeFile(config));
    for (const std::string& id : entryIds(content)) {
      if (id.size() > kMaxEntryIdBytes) {
        return util::Fail(util::Format("The entry ID \"%s\" exceeds the 32-character limit.", id));
      }
    }
  }
  return {};
}

std::vector<vardopack::CheckedPath> BuildCheckedPaths(std::string_view base, vardopack::Manifest& manifest) {
  std::vector<vardopack::CheckedPath> paths{{"i18n", false}, {"i18n/en", false}, {"i18n/en-US", false}};
  const std::string appname = manifest.Get("appname");
  for (const std::string& name : desktopUIDirs(manifest.Get("desktop_uidir"), appname)) {
    if (vardopack::IsInsideUiBase(name)) paths.push_back({vardopack::BelowBase(base, name + "/config"), true});
  }
  return paths;
}

// Not parseDesktopUiDir: this check takes everything after the first colon as the directory, splits on
// any run of white space and falls back to "ui" differently, and its messages depend on exactly that reading.
std::vector<std::string> desktopUIDirs(std::string_view uidir, std::string_view appname) {
  if (uidir.empty()) return {"ui"};
  std::vector<std::string> names;
  for (const std::string_view field : fields(uidir)) {
    const std::size_t colon = field.find(':');
    names.emplace_back(colon == std::string_view::npos ? field : field.substr(colon + 1));
  }
  if (!names.empty()) return names;
  if (appname.empty()) return {};
  return {"ui"};
}

}  // namespace cmd::build
