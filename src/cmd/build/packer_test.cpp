// Which paths of a project a build wants in its staging directory.
#include "cmd/build/packer.h"

#include <gtest/gtest.h>

namespace cmd::build {
namespace {

// The near misses pin matching to whole path components: cmd wants cmd/main but not cmdx, and app
// does not let ap in. An entry wants itself and the directories leading to it, yet neither its
// siblings (app/ui/images) nor anything below it (app/ui/config/x).
TEST(WantedPathsTest, TreesEntriesAndTheDirectoriesOnTheirWay) {
  WantedPaths wanted;
  wanted.AddTree("cmd");
  wanted.AddTree("lang/en");
  wanted.AddEntry("app/ui/config");
  const struct Case {
    const char* path;
    bool want;
  } cases[] = {
      {"cmd", true},           {"cmd/main", true},       {"cmd/deep/er", true},  {"cmdx", false},
      {"lang", true},          {"lang/en", true},        {"lang/en/x", true},    {"lang/fr", false},
      {"app", true},           {"app/ui", true},         {"app/ui/config", true}, {"app/ui/config/x", false},
      {"app/ui/images", false}, {"app/server", false},   {"ap", false},          {"other", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(wanted.Wants(c.path), c.want);
  }
}

TEST(WantedPathsTest, TheProjectsTopAsATreeWantsEverything) {
  WantedPaths wanted;
  // The empty path stands for the project's top.
  wanted.AddTree("");
  EXPECT_TRUE(wanted.Wants("anything/below"));
}

}  // namespace
}  // namespace cmd::build
