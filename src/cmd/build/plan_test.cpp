// The build's plan: which UI directories app.tgz takes after config, and what the checks look at.
#include "cmd/build/plan.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vardopack/ini_document.h"
#include "vardopack/ini_reader.h"

namespace cmd::build {
namespace {

vardopack::Manifest manifestOf(const std::string& text) {
  auto document = vardopack::ReadIni(text);
  EXPECT_TRUE(document);
  return vardopack::Manifest(std::make_unique<vardopack::IniDocument>(std::move(*document)), "manifest");
}

// In the app/ cases the payload covers only direct entries: for "ui gone", app/ui is dropped
// because the predicate knows ui, while app/gone stays. In app/front/ui a second slash follows
// "app/", so it is taken although front is an entry. "x:" names an empty directory, which becomes
// app itself and matches no entry; without app/ the same value gives an empty path, which is
// skipped.
TEST(PlanTest, AppTgzTakesTheUiDirectoriesItsPayloadLacks) {
  const struct {
    const char* name;
    const char* uidir;
    bool app;
    // Consulted only when app is true; without app/ the payload is bin alone and the predicate is
    // not called.
    std::set<std::string> appEntries;
    // A vector, because the order of desktop_uidir is part of the result: web comes before y, and
    // repeats keep the first place.
    std::vector<std::string> want;
  } cases[] = {
      {"an app/ entry is in the payload already", "ui", true, {"ui", "server"}, {}},
      {"one app/ lacks is taken, to fail there", "ui gone", true, {"ui"}, {"app/gone"}},
      {"pairs name their directory after the colon", "demo:ui admin:web x:y:z", true, {"ui"}, {"app/web", "app/y"}},
      {"a nested one is taken", "demo:front/ui", true, {"front"}, {"app/front/ui"}},
      {"each once", "a:web b:web  c:./web", true, {}, {"app/web"}},
      {"an empty key names none", "", true, {}, {}},
      {"without app/, at the top", "ui", false, {}, {"ui"}},
      {"without app/, bin and config are there already", "bin config ui", false, {}, {"ui"}},
      {"outside the base: refused by the checks, never taken", "../x /etc ui", false, {}, {"ui"}},
      {"the top itself is never taken", "x: y:.", false, {}, {}},
      {"app/ itself, by an empty directory", "x:", true, {}, {"app"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The key is written even when its value is empty, so that case covers an empty key, not a
    // missing one.
    auto manifest = manifestOf(std::string("appname = demo\ndesktop_uidir = ") + c.uidir + "\n");
    const BuildPlan plan =
        MakePlan(manifest, c.app, [&](std::string_view name) { return c.appEntries.contains(std::string(name)); });
    EXPECT_EQ(plan.appPayload, c.app);
    EXPECT_EQ(plan.uiDirs, c.want);
  }
}

TEST(PlanTest, ListsWhatTheChecksLookAtAndWhatTheyRead) {
  auto manifest = manifestOf("appname = demo\ndesktop_uidir = demo:ui admin:front/web\n");
  // The predicate bears only on uiDirs, so answering false for every name leaves checked as it
  // would be anyway.
  const BuildPlan plan = MakePlan(manifest, true, [](std::string_view) { return false; });
  // The whole map is compared, so a path too many fails as surely as one too few. A path that
  // several lists name is true if one of them reads it, whatever their order.
  const std::map<std::string, bool, std::less<>> want{
      {"ICON.PNG", false},          {"ICON_256.PNG", false},        {"LICENSE", false},
      {"app", false},               {"app/config", false},          {"app/front/web", false},
      {"app/front/web/config", true}, {"app/ui", false},            {"app/ui/config", true},
      {"cmd", false},               {"cmd/install_callback", false}, {"cmd/install_init", false},
      {"cmd/main", false},          {"cmd/uninstall_callback", false}, {"cmd/uninstall_init", false},
      {"cmd/upgrade_callback", false}, {"cmd/upgrade_init", false}, {"config", false},
      {"config/privilege", true},   {"config/resource", true},      {"i18n", false},
      {"i18n/en", false},           {"i18n/en-US", false},          {"manifest", true},
      {"wizard", false},            {"wizard/config", true},        {"wizard/install", true},
      {"wizard/uninstall", true},   {"wizard/upgrade", true},
  };
  EXPECT_EQ(plan.checked, want);
}

TEST(PlanTest, TheChecksBaseIsTheTopWithoutApp) {
  auto manifest = manifestOf("appname = demo\n");
  const BuildPlan plan = MakePlan(manifest, false, [](std::string_view) { return false; });
  EXPECT_TRUE(plan.checked.contains("ui/config"));
  EXPECT_TRUE(plan.checked.at("ui/config"));
  // Only the base moves: app and app/config are still asked for, since MakePlan adds both whether
  // or not app exists.
  EXPECT_FALSE(plan.checked.contains("app/ui/config"));
  // An empty key checks ui but packs none.
  EXPECT_TRUE(plan.uiDirs.empty());
}

}  // namespace
}  // namespace cmd::build
