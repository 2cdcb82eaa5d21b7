/*
 * Pins down how a manifest's desktop UI settings become directories and how the config files in
 * them are checked. The first table feeds strings straight to the parser, while the fixture's
 * tests write a manifest and a directory tree under dir_, parse the manifest and hand both to
 * checkUIConfig. Failures are compared by full message text, so rewording an error means changing
 * it here too.
 */
#include "vardopack/desktop_ui.h"

#include <gtest/gtest.h>

#include <set>

#include "testing/scratch_dir.h"
#include "vardoutil/tgz/compress.h"
#include "vardoutil/tgz/extract.h"

namespace vardopack {
namespace {

namespace fs = std::filesystem;
using test_support::Node;

// An empty value falls back to the directory ui under the default name, but a value of spaces
// alone yields no entry, so the two must not be merged. In "a:b:c" the name is a, the directory is
// b, and c is dropped.
TEST(ParseDesktopUiDir, ReadsPiecesAtSingleSpaces) {
  struct Case {
    const char* name;
    std::string value;
    std::vector<std::pair<std::string, std::string>> want;  // ui name, directory
  } const cases[] = {
      {"empty", "", {{"demo", "ui"}}},
      {"bare directory", "ui", {{"demo", "ui"}}},
      {"pairs", "web:front admin:back", {{"web", "front"}, {"admin", "back"}}},
      {"second colon ends the directory", "a:b:c", {{"a", "b"}}},
      {"empty ui name", ":x", {{"", "x"}}},
      {"empty directory", "x:", {{"x", ""}}},
      {"extra spaces skipped", "  a  b ", {{"demo", "a"}, {"demo", "b"}}},
      {"tab is no separator", "a\tb", {{"demo", "a\tb"}}},
      {"spaces only", "   ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& info : parseDesktopUiDir(c.value, "demo")) got.emplace_back(info.uiName, info.uiDirName);
    EXPECT_EQ(got, c.want);
  }
}

class DesktopUiTest : public test_support::ScratchDirTest {
 protected:
  Manifest manifest(const fs::path& project, const std::string& text) {
    test_support::WriteTree(project, {{"manifest", text}});
    auto parsed = ParseManifest(project / "manifest");
    EXPECT_TRUE(parsed) << parsed.error().Message();
    return std::move(*parsed);
  }
};

// The entry name starts with demo, so the same config passes for appname=demo and fails for
// appname=other. The port is a JSON number; the decoding test below uses a string to get an error.
constexpr const char* kEntry = R"({".url": {"demo.Application": {"title": "Demo", "port": 8080}}})";

// Directories that do not exist are skipped: with front present and back absent, the launch name
// error names front, and with no UI directory at all even the unmatched launch name x is accepted.
// The piece "x:" names the base itself, which exists, so its config is required and the message
// shows the empty directory as "app//config".
TEST_F(DesktopUiTest, CheckUIConfigAcceptsAndRejects) {
  struct Case {
    const char* name;
    std::string manifest;
    std::vector<Node> tree;
    std::string want;  // empty for success
  } const cases[] = {
      {"nothing to examine", "appname=demo\ndesktop_applaunchname=x\n", {{"server/", ""}}, ""},
      {"default ui dir", "appname=demo\ndesktop_applaunchname=demo.Application\n", {{"ui/config", kEntry}}, ""},
      {"launch name empty", "appname=demo\n", {{"ui/config", kEntry}}, ""},
      {"entry equal to prefix", "appname=demo\n", {{"ui/config", R"({"g": {"demo.": {}}})"}}, ""},
      {"wrong prefix",
       "appname=other\n",
       {{"ui/config", kEntry}},
       "the entry name \"demo.Application\" in \"app/ui/config\" should start with other"},
      {"config missing",
       "appname=demo\ndesktop_uidir=ui\n",
       {{"ui/", ""}},
       "required file \"app/ui/config\" is missing"},
      {"base dir config missing",
       "appname=demo\ndesktop_uidir=x:\n",
       {{"server/", ""}},
       "required file \"app//config\" is missing"},
      {"launch name in neither: last existing dir named",
       "appname=demo\ndesktop_uidir=web:front admin:back\ndesktop_applaunchname=web.Nope\n",
       {{"front/config", R"({"g": {"web.A": {}}})"}, {"back/config", R"({"g": {"admin.B": {}}})"}},
       "the value of desktop_applaunchname in manifest does not match any entry name defined in app/back/config"},
      {"launch name missing, only first dir exists",
       "appname=demo\ndesktop_uidir=front back\ndesktop_applaunchname=demo.Nope\n",
       {{"front/config", R"({"g": {"demo.A": {}}})"}},
       "the value of desktop_applaunchname in manifest does not match any entry name defined in app/front/config"},
      {"launch name found in an earlier dir",
       "appname=demo\ndesktop_uidir=a b\ndesktop_applaunchname=demo.A\n",
       {{"a/config", R"({"g": {"demo.A": {}}})"}, {"b/config", R"({"g": {"demo.B": {}}})"}},
       ""},
      {"null config with launch name",
       "appname=demo\ndesktop_applaunchname=demo.Application\n",
       {{"ui/config", "null"}},
       "the value of desktop_applaunchname in manifest does not match any entry name defined in app/ui/config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path project = dir_ / c.name;
    fs::create_directories(project);
    test_support::WriteTree(project, c.tree);
    Manifest m = manifest(project, c.manifest);
    const auto result = checkUIConfig(project, m);
    EXPECT_EQ(result ? "" : result.error().Message(), c.want);
  }
}

TEST_F(DesktopUiTest, ConfigThatCannotBeReadOrDecoded) {
  const std::string badPort = R"({".url": {"demo.A": {"control": {"port": "80"}}}})";
  // The trailing slash makes dir/config a directory, which gives the read failure checked further
  // down.
  writeTree({{"ui/config", badPort}, {"dir/config/", ""}});
  const fs::path config = dir_ / "ui" / "config";
  auto result = parseUIConfig(config);
  ASSERT_FALSE(result);
  // The expected text borrows the decoder's own message, so only the prefix and path around it are
  // fixed here.
  const auto decoded = vardopkg::DecodeJson<UiConfig>(badPort);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(result.error().Message(), "parse config file " + config.string() + " failed: " + decoded.error().Message());

#ifdef _WIN32
  return;  // the host words a read of a directory its own way
#endif
  const fs::path directory = dir_ / "dir" / "config";
  result = parseUIConfig(directory);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(),
            "read config file " + directory.string() + " failed: read " + directory.string() + ": is a directory");
}

// The check alone adds the two absent keys with empty values, desktop_uidir first, and the save
// makes them visible. Names are padded to the 21 characters of desktop_applaunchname.
TEST_F(DesktopUiTest, ReadsKeysInOrderAndAddsMissingOnes) {
  Manifest m = manifest(dir_, "appname=demo\nversion=1\n");
  ASSERT_TRUE(checkUIConfig(dir_, m));
  ASSERT_TRUE(m.SaveToFile());
  EXPECT_EQ(test_support::ReadFile(dir_ / "manifest"),
            "appname               = demo\r\n"
            "version               = 1\r\n"
            "desktop_uidir         = \r\n"
            "desktop_applaunchname = \r\n");
}

// A UI directory of the machine that builds the project is never read or packed.
TEST_F(DesktopUiTest, UiDirectoriesMustLieInsideTheBase) {
  // The depth below the base must not go negative at any step: a/../b runs 1, 0, 1 and is inside,
  // while a/../../b runs 1, 0, -1, 0 and is outside although it ends at 0.
  const struct Case {
    const char* name;
    bool inside;
  } cases[] = {{"ui", true},       {"front/ui", true},    {"", true},          {".", true},
               {"a/../b", true},   {"..", false},         {"../web", false},   {"a/../../b", false},
               {"/srv/web", false}, {"ui/../..", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsInsideUiBase(c.name), c.inside);
  }
  writeTree({{"app/ui/config", R"({"g": {"demo.A": {}}})"}});
  // The first directory has a good config, yet the second fails the whole check. Nothing is
  // created at ../outside, so the refusal does not depend on that directory existing.
  Manifest m = manifest(dir_, "appname=demo\ndesktop_uidir=ui x:../outside\n");
  const auto result = checkUIConfig(dir_ / "app", m);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "the UI directory \"../outside\" named by desktop_uidir lies outside app/");
}

}  // namespace
}  // namespace vardopack
