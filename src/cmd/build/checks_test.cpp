#include "cmd/build/checks.h"

#include <gtest/gtest.h>

#include "vardopack/testing_tree.h"

namespace cmd::build {
namespace {

namespace fs = std::filesystem;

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
      {"unicode space separates", "a\xe3\x80\x80" "b", "demo", {"a", "b"}},
      {"invalid byte is no space", "a\xff" "b", "demo", {"a\xff" "b"}},
      {"only spaces", "  \t ", "demo", {"ui"}},
      {"only spaces without appname", "   ", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(desktopUIDirs(c.uidir, c.appname), c.want);
  }
}

class CheckI18nTest : public testing_tree::TempDirTest {};

TEST_F(CheckI18nTest, RequiresEnglishWhenADirectory) {
  struct Case {
    const char* name;
    std::initializer_list<testing_tree::Node> tree;
    bool ok;
  } const cases[] = {
      {"absent", {{"manifest", ""}}, true},
      {"regular file", {{"i18n", "x"}}, true},
      {"en file", {{"i18n/en", "{}"}}, true},
      {"en-US file", {{"i18n/en-US", "{}"}}, true},
      {"en directory", {{"i18n/en/", ""}}, true},
      {"only fr", {{"i18n/fr", "{}"}}, false},
      {"empty directory", {{"i18n/", ""}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path project = dir_ / c.name;
    fs::create_directories(project);
    testing_tree::writeTree(project, c.tree);
    const auto result = checkI18n(project);
    EXPECT_EQ(result.has_value(), c.ok);
    if (!result) EXPECT_EQ(result.error().Message(), "The i18n directory must contain en or en-US file.");
  }
}

}  // namespace
}  // namespace cmd::build
