/*
 * Pins down how the build reads desktop_uidir, when an i18n directory counts as having English,
 * and how long an entry ID may be. Splitting is tested on plain strings, since desktopUIDirs
 * touches no files. The other tests write a small project below the fixture's dir_ and run a check
 * on it; those for entry IDs first parse its manifest, from which checkEntryIDs takes the UI
 * directories. Failures are compared by their whole message, so new wording in a check must be
 * matched here.
 */
#include "cmd/build/checks.h"

#include <gtest/gtest.h>

#include "testing/scratch_dir.h"

namespace cmd::build {
namespace {

namespace fs = std::filesystem;

// An empty uidir gives ui at once, whatever the appname. One of spaces alone yields no fields and
// then depends on appname: ui for demo, no names without one. In "x:" the colon is at 1, so the
// text from 2 on is an empty name, which is kept.
TEST(DesktopUIDirs, SplitsFieldsAndTakesTextAfterFirstColon) {
  struct Case {
    const char* name;
    std::string uidir;
    std::string appname;
    std::vector<std::string> want;
  } const cases[] = {
      {"empty", "", "demo", {"ui"}},
      {"empty without appname", "", "", {"ui"}},
      {"two fields", "front:web admin", "demo", {"web", "admin"}},
      {"further colons kept", "a:b:c", "demo", {"b:c"}},
      {"colon last", "x:", "demo", {""}},
      {"tab and newline separate", "a\tb\nc", "demo", {"a", "b", "c"}},
      {"unicode space separates",
       "a\xe3\x80\x80"
       "b",
       "demo",
       {"a", "b"}},
      {"invalid byte is no space",
       "a\xff"
       "b",
       "demo",
       {"a\xff"
        "b"}},
      {"only spaces", "  \t ", "demo", {"ui"}},
      {"only spaces without appname", "   ", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(desktopUIDirs(c.uidir, c.appname), c.want);
  }
}

class CheckI18nTest : public test_support::ScratchDirTest {};

// The rule binds only a directory, so a missing i18n and a regular file of that name pass. Inside
// it, en or en-US need only exist, so a directory called en is enough.
TEST_F(CheckI18nTest, RequiresEnglishWhenADirectory) {
  struct Case {
    const char* name;
    std::vector<test_support::Node> tree;
    bool ok;
  } const cases[] = {
      {"absent", {{"manifest", ""}}, true},        {"regular file", {{"i18n", "x"}}, true},
      {"en file", {{"i18n/en", "{}"}}, true},      {"en-US file", {{"i18n/en-US", "{}"}}, true},
      {"en directory", {{"i18n/en/", ""}}, true},  {"only fr", {{"i18n/fr", "{}"}}, false},
      {"empty directory", {{"i18n/", ""}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path project = dir_ / c.name;
    fs::create_directories(project);
    test_support::WriteTree(project, c.tree);
    const auto result = checkI18n(project);
    EXPECT_EQ(result.has_value(), c.ok);
    if (!result) {
      EXPECT_EQ(result.error().Message(), "The i18n directory must contain en or en-US file.");
    }
  }
}

class CheckEntryIDsTest : public test_support::ScratchDirTest {};

// With app present the base is app, so ui/config at the top is not read. The 21 characters of the
// app name and the 12 of .Application make 33, one too many. A config that does not decode as an
// object of objects yields no IDs and passes.
TEST_F(CheckEntryIDsTest, LimitsIdsTo32Bytes) {
  const std::string id32(32, 'a');
  const std::string id33(33, 'a');
  const std::string wide33 = [] {
    std::string id;
    for (int i = 0; i < 11; ++i) id += "\xe6\x97\xa5";  // 11 characters, 33 bytes
    return id;
  }();
  // The ID sits two levels down because only member names of the inner objects are measured; the
  // group's name, .url, is not.
  const auto entries = [](const std::string& id) { return R"({".url": {")" + id + R"(": {"port": 1}}})"; };
  struct Case {
    const char* name;
    std::string uidir;
    std::vector<test_support::Node> tree;
    std::string want;  // empty for success
  } const cases[] = {
      {"32 bytes pass", "", {{"app/ui/config", entries(id32)}}, ""},
      {"33 bytes fail", "", {{"app/ui/config", entries(id33)}},
       "The entry ID \"" + id33 + "\" exceeds the 32-character limit."},
      {"bytes, not characters", "", {{"app/ui/config", entries(wide33)}},
       "The entry ID \"" + wide33 + "\" exceeds the 32-character limit."},
      {"21-character app name", "", {{"app/ui/config", entries("abcdefghijklmnopqrstu.Application")}},
       "The entry ID \"abcdefghijklmnopqrstu.Application\" exceeds the 32-character limit."},
      {"not JSON is left to the UI check", "", {{"app/ui/config", "{" + id33}}, ""},
      {"wrong shape is left to the UI check", "", {{"app/ui/config", R"({"g": [")" + id33 + R"("]})"}}, ""},
      {"root ui dir without app", "", {{"ui/config", entries(id33)}},
       "The entry ID \"" + id33 + "\" exceeds the 32-character limit."},
      {"app present hides root ui", "", {{"app/", ""}, {"ui/config", entries(id33)}}, ""},
      {"directory after the colon", "front:web", {{"app/web/config", entries(id33)}},
       "The entry ID \"" + id33 + "\" exceeds the 32-character limit."},
      {"empty name reads the base config", "x:", {{"app/config", entries(id33)}},
       "The entry ID \"" + id33 + "\" exceeds the 32-character limit."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path project = dir_ / c.name;
    fs::create_directories(project);
    for (const auto& node : c.tree) test_support::WriteTree(project, {node});
    test_support::WriteTree(project, {{"manifest", "appname=demo\ndesktop_uidir=" + c.uidir + "\n"}});
    auto manifest = vardopack::ParseManifest(project / "manifest");
    ASSERT_TRUE(manifest);
    const auto result = checkEntryIDs(project, *manifest);
    EXPECT_EQ(result ? "" : result.error().Message(), c.want);
  }
}

TEST_F(CheckEntryIDsTest, UnreadableConfigIsReportedAsIs) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX links, modes and error texts";
#endif
  // A directory in the place of config passes the existence test and then fails in the read, whose
  // error checkEntryIDs hands on unchanged.
  writeTree({{"app/ui/config/", ""}, {"manifest", "appname=demo\n"}});
  auto manifest = vardopack::ParseManifest(dir_ / "manifest");
  ASSERT_TRUE(manifest);
  const auto result = checkEntryIDs(dir_, *manifest);
  ASSERT_FALSE(result);
  const fs::path config = dir_ / "app" / "ui" / "config";
  EXPECT_EQ(result.error().Message(), "read " + config.string() + ": is a directory");
}

}  // namespace
}  // namespace cmd::build
