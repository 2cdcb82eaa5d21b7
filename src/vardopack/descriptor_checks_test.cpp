// Tests of the resource, privilege and wizard-directory checks on files in a temporary project.
#include "vardopack/descriptor_checks.h"

#include <gtest/gtest.h>

#include "testing/files.h"
#include "testing/scratch_dir.h"

namespace vardopack {
namespace {

namespace fs = std::filesystem;

using test_support::Utf8Text;

// The expected texts are written out in full instead of being built from the checker's own
// constant, so an accidental change of the wording fails the tests.
const std::string kUserMessage =
    "the value of username in config/privilege is invalid. It can only contain letters, numbers, hyphens (-), "
    "underscores (_), and dots (.). It must start and end with a letter or number";
const std::string kGroupMessage =
    "the value of groupname in config/privilege is invalid. It can only contain letters, numbers, hyphens (-), "
    "underscores (_), and dots (.). It must start and end with a letter or number";

class DescriptorChecks : public test_support::ScratchDirTest {};

TEST_F(DescriptorChecks, AbsentFilesPass) {
  EXPECT_TRUE(checkResourceFile(dir_ / "config" / "resource"));
  EXPECT_TRUE(checkPrivilegeFile(dir_ / "config" / "privilege"));
  EXPECT_TRUE(checkWizardDir(dir_ / "wizard"));
  // An existing but empty wizard directory must pass as well as a missing one.
  writeTree({{"wizard/", ""}});
  EXPECT_TRUE(checkWizardDir(dir_ / "wizard"));
}

TEST_F(DescriptorChecks, Resource) {
  const fs::path path = dir_ / "resource";
  // port-config is a known member, so a value of the wrong type is refused with the member's name
  // in the message.
  writeTree({{"resource", R"({"port-config":"x"})"}});
  auto got = checkResourceFile(path);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(),
            "parse resource file " + Utf8Text(path) + " failed: member port-config is a string, want an object");

  // "note" is not a member of the record and must be ignored, whatever its type.
  writeTree({{"resource", R"({"api-scope":["a"],"note":1})"}});
  EXPECT_TRUE(checkResourceFile(path));
}

TEST_F(DescriptorChecks, PrivilegeNames) {
  struct Case {
    const char* name;
    std::string json;
    std::string want;  // empty: passes
  };
  // The length limit is 32 characters: 32 letters pass and 33 fail. The docker name has 7
  // characters in "docker-" and 26 more, 33 in all, so the prefix earns no extra room. The last
  // case shows that member names match regardless of case: were "UserName" ignored, its bad value
  // "-x" would pass.
  const Case cases[] = {
      {"names absent", R"({"defaults":{"run-as":"package"}})", ""},
      {"empty names are not tested", R"({"username":"","groupname":""})", ""},
      {"one letter", R"({"username":"a","groupname":"b"})", ""},
      {"32 letters", R"({"username":")" + std::string(32, 'u') + "\"}", ""},
      {"33 letters", R"({"username":")" + std::string(33, 'u') + "\"}", kUserMessage},
      {"docker name too long", R"({"username":"docker-)" + std::string(26, 'a') + "\"}", kUserMessage},
      {"leading hyphen", R"({"username":"-app"})", kUserMessage},
      {"at sign", R"({"username":"a@b"})", kUserMessage},
      {"bad group", R"({"username":"ok","groupname":"g."})", kGroupMessage},
      {"both bad: user first", R"({"username":"_u","groupname":"_g"})", kUserMessage},
      {"member in other case", R"({"UserName":"-x"})", kUserMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round overwrites the same file, so no case depends on the one before.
    writeTree({{"privilege", c.json}});
    auto got = checkPrivilegeFile(dir_ / "privilege");
    if (c.want.empty()) {
      EXPECT_TRUE(got) << got.error().Message();
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.want);
    }
  }
}

TEST_F(DescriptorChecks, PrivilegeDecodeFailure) {
  // The wrong type must be reported as a decoding failure, before the name pattern is tried.
  writeTree({{"privilege", "{\"username\": 7}"}});
  auto got = checkPrivilegeFile(dir_ / "privilege");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "parse privilege file " + Utf8Text(dir_ / "privilege") +
                                       " failed: member username is a number, want a string");
}

TEST_F(DescriptorChecks, UnreadableFilesGiveOneLine) {
  // A directory where a file should be: it exists, so it is read, and the read fails.
  writeTree({{"config/resource/", ""}, {"config/privilege/", ""}, {"wizard/install/", ""}});
  // The checks run while this table is being built, so the directories above have to exist by
  // then.
  const struct {
    const char* name;
    util::Result<> got;
    std::string wantPrefix;
  } cases[] = {
      {"resource", checkResourceFile(dir_ / "config" / "resource"),
       "read resource file " + Utf8Text(dir_ / "config" / "resource") + " failed: "},
      {"privilege", checkPrivilegeFile(dir_ / "config" / "privilege"),
       "read privilege file " + Utf8Text(dir_ / "config" / "privilege") + " failed: "},
      {"wizard", checkWizardDir(dir_ / "wizard"), "read wizard file install failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.got);
    // Only the beginning is compared, because the reason after it comes from the platform and its
    // wording varies.
    EXPECT_TRUE(c.got.error().Message().starts_with(c.wantPrefix)) << c.got.error().Message();
    // The cause is joined into the same line, so the message must hold no line break.
    EXPECT_EQ(c.got.error().Message().find('\n'), std::string::npos);
  }
}

TEST_F(DescriptorChecks, LargeResourceFile) {
  // 50 MB of valid JSON in an ignored member.
  writeTree({{"resource", "{\"padding\":\"" + std::string(50u << 20, 'x') + "\"}"}});
  EXPECT_TRUE(checkResourceFile(dir_ / "resource"));
}

TEST_F(DescriptorChecks, WizardFiles) {
  struct Case {
    const char* name;
    const char* file;
    const char* json;
    std::string want;  // empty: passes
  };
  // null is accepted like an empty list, but an object is not. The "rule broken" case has the
  // right JSON shape and fails only in the validator. install.json holds the same "{}" that fails
  // for upgrade, so its passing shows that the file is not read.
  const Case cases[] = {
      {"empty array", "install", "[]", ""},
      {"null", "config", "null", ""},
      {"object at the top", "upgrade", "{}",
       "parse wizard file upgrade failed: top-level value is an object, want an array"},
      {"rule broken", "uninstall", R"([{"stepTitle":"s","items":[]}])",
       "parse wizard file uninstall failed: wizard items is empty"},
      {"other names are not wizard files", "install.json", "{}", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Files of earlier cases must go: a leftover upgrade file holding "{}" would be reported in
    // place of the uninstall failure, as it is checked first.
    fs::remove_all(dir_ / "wizard");
    writeTree({{std::string("wizard/") + c.file, c.json}});
    auto got = checkWizardDir(dir_ / "wizard");
    if (c.want.empty()) {
      EXPECT_TRUE(got) << got.error().Message();
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.want);
      EXPECT_EQ(got.error().Kind(), util::ErrorKind::kWizardFile);
      // The subject is the bare file name, without the wizard/ directory.
      EXPECT_EQ(got.error().Subject(), c.file);
      EXPECT_EQ(got.error().Kind(), util::ErrorKind::kWizardFile);
      EXPECT_EQ(got.error().Subject(), c.file);
    }
  }
}

}  // namespace
}  // namespace vardopack
