// Tests of VerifyFiles on small project trees: each step's failure, the order of the steps, and success.
#include "vardopack/verify.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/files.h"
#include "testing/scratch_dir.h"
#include "testing/valid_project.h"

namespace vardopack {
namespace {

namespace fs = std::filesystem;

using test_support::Node;
using test_support::Utf8Text;

// It has no platform key, so every tree built from it also exercises the path where platform is
// absent; ReturnsTheManifestWithPlatformAdded relies on that.
const char* const kManifest = "appname = demo\nversion = 1.0\nsource = thirdparty\ndisplay_name = Demo\n";

// The appname is pasted in unescaped, so passing a pair of quotes yields a quoted empty value.
// extra goes after the last line and has to bring its own line break, as in "platform = X86\n".
std::string manifestWith(const std::string& appname, const std::string& extra = "") {
  return "appname = " + appname + "\nversion = 1.0\nsource = thirdparty\ndisplay_name = Demo\n" + extra;
}

// The tests compare whole messages for equality, so a change of wording in the check has to be
// repeated here.
const std::string kAppNameMessage =
    "the value of appname in manifest is invalid. It can only contain letters, numbers, hyphens (-), "
    "underscores (_), and dots (.). It must start and end with a letter or number";
const std::string kPlatformMessage =
    "The value for platform in manifest is invalid. It must be one of x86, arm, loongarch, risc-v, or all. "
    "Default is x86.";

// Trees are created under dir_ by name, so two projects within one test need different names or
// the second would be laid over the first.
class VerifyFilesTest : public test_support::ScratchDirTest {
 protected:
  // A complete, valid project in a fresh directory, then the case's removals and additions.
  fs::path project(const std::string& name, const std::vector<std::string>& remove, const std::vector<Node>& add) {
    const fs::path root = dir_ / name;
    test_support::WriteTree(root, test_support::kValidProject);
    // Written over the valid tree so that the manifest's exact text is known to the tests; a case
    // that adds its own manifest replaces it again below.
    test_support::WriteTree(root, {{"manifest", kManifest}});
    // Removals come before additions so that a case can swap one kind of entry for another:
    // "directory as icon" deletes the file ICON.PNG and then creates a directory of that name. A
    // path that does not exist is passed over silently by fs::remove, so a misspelt one would
    // leave the tree valid.
    for (const std::string& path : remove) fs::remove(root / fs::path(path));
    for (const Node& node : add) test_support::WriteTree(root, {node});
    return root;
  }
};

// One row of the table: the paths in remove are relative to the project root and are deleted
// first, then add is written, then the resulting message is compared with want.
struct VerifyCase {
  const char* name;
  std::vector<std::string> remove;
  std::vector<Node> add;
  std::string want;  // empty: passes
};

// Order is tested with trees that have two faults: the expected message belongs to the step that
// must run first. "mandatory before scripts" lacks both ICON.PNG and cmd/install_init and has to
// report ICON.PNG.
TEST_F(VerifyFilesTest, StepsAndTheirOrder) {
  // Quotes in the expected text tell two steps apart: mandatory files such as cmd/main are named
  // bare, the other scripts in quotes. An empty value or a key under a section counts as a missing
  // field, but an empty platform passes. Platform names are matched by exact case, so ARM fails.
  // An appname needs a separate first and last character, hence "a" fails and "ab" passes.
  const std::vector<VerifyCase> cases = {
      {"valid project", {}, {}, ""},
      {"missing manifest", {"manifest"}, {}, "required file manifest is missing"},
      {"missing cmd/main is mandatory, unquoted", {"cmd/main"}, {}, "required file cmd/main is missing"},
      {"missing privilege", {"config/privilege"}, {}, "required file config/privilege is missing"},
      {"missing resource", {"config/resource"}, {}, "required file config/resource is missing"},
      {"missing big icon", {"ICON_256.PNG"}, {}, "required file ICON_256.PNG is missing"},
      {"mandatory before scripts", {"ICON.PNG", "cmd/install_init"}, {}, "required file ICON.PNG is missing"},
      {"directory as icon", {"ICON.PNG"}, {{"ICON.PNG/", ""}}, ""},
      {"missing version", {}, {{"manifest", "appname = demo\nsource = s\ndisplay_name = d\n"}},
       "required field version is missing in manifest file"},
      {"version before appname pattern", {}, {{"manifest", "appname = -x\nsource = s\ndisplay_name = d\n"}},
       "required field version is missing in manifest file"},
      {"empty appname", {}, {{"manifest", manifestWith("\"\"")}}, "required field appname is missing in manifest file"},
      {"empty display_name", {}, {{"manifest", "appname = ab\nversion = 1\nsource = s\ndisplay_name =\n"}},
       "required field display_name is missing in manifest file"},
      {"appname under a section", {}, {{"manifest", "[s]\nappname = ab\n"}},
       "required field appname is missing in manifest file"},
      {"one-character appname", {}, {{"manifest", manifestWith("a")}}, kAppNameMessage},
      {"two letters", {}, {{"manifest", manifestWith("ab")}}, ""},
      {"forty letters", {}, {{"manifest", manifestWith(std::string(40, 'a'))}}, ""},
      {"dots and underscores", {}, {{"manifest", manifestWith("my_app.2")}}, ""},
      {"upper case and hyphen", {}, {{"manifest", manifestWith("A-1")}}, ""},
      {"leading hyphen", {}, {{"manifest", manifestWith("-app")}}, kAppNameMessage},
      {"trailing hyphen", {}, {{"manifest", manifestWith("app-")}}, kAppNameMessage},
      {"space inside", {}, {{"manifest", manifestWith("my app")}}, kAppNameMessage},
      {"platform risc-v", {}, {{"manifest", manifestWith("demo", "platform = risc-v\n")}}, ""},
      {"platform empty", {}, {{"manifest", manifestWith("demo", "platform =\n")}}, ""},
      {"platform riscv", {}, {{"manifest", manifestWith("demo", "platform = riscv\n")}}, kPlatformMessage},
      {"platform ARM", {}, {{"manifest", manifestWith("demo", "platform = ARM\n")}}, kPlatformMessage},
      {"platform X86", {}, {{"manifest", manifestWith("demo", "platform = X86\n")}}, kPlatformMessage},
      {"platform before descriptors",
       {},
       {{"manifest", manifestWith("demo", "platform = X86\n")}, {"config/resource", ""}},
       kPlatformMessage},
      {"privilege message unchanged", {}, {{"config/privilege", R"({"username":"-u"})"}},
       "the value of username in config/privilege is invalid. It can only contain letters, numbers, hyphens (-), "
       "underscores (_), and dots (.). It must start and end with a letter or number"},
      {"privilege before scripts", {"cmd/upgrade_init"}, {{"config/privilege", R"({"groupname":"g-"})"}},
       "the value of groupname in config/privilege is invalid. It can only contain letters, numbers, hyphens "
       "(-), underscores (_), and dots (.). It must start and end with a letter or number"},
      {"missing script, quoted", {"cmd/upgrade_callback"}, {}, "required file \"cmd/upgrade_callback\" is missing"},
      {"first missing script", {"cmd/uninstall_init", "cmd/install_callback"}, {},
       "required file \"cmd/install_callback\" is missing"},
      {"scripts before wizard", {"cmd/install_init"}, {{"wizard/install", "{}"}},
       "required file \"cmd/install_init\" is missing"},
      {"wizard rule", {}, {{"wizard/config", R"([{"stepTitle":"s","items":[{"type":"Text"}]}])"}},
       "wizard dir wizard files is invalid, parse wizard file config failed: wizard item type Text is invalid"},
      {"valid wizard", {}, {{"wizard/install", R"([{"stepTitle":"s","items":[{"type":"tips","helpText":"h"}]}])"}},
       ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const VerifyCase& c = cases[i];
    // The assertions below are shared by all rows, so a failure needs the row's name to be
    // traceable.
    SCOPED_TRACE(c.name);
    // The index gives each row its own directory (p0, p1 and so on). The row names would not do,
    // since some contain a slash and would become nested paths.
    auto got = VerifyFiles(project("p" + std::to_string(i), c.remove, c.add));
    if (c.want.empty()) {
      EXPECT_TRUE(got) << got.error().Message();
    } else {
      // Fatal, because the next line reads error(), which a successful result does not have. It
      // also ends the whole test, so later rows do not run after such a failure.
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.want);
    }
  }
}

// These messages contain the full path of the scratch tree, which is known at run time, so they
// cannot be rows of the constant table.
TEST_F(VerifyFilesTest, MessagesThatCarryThePath) {
  // An empty array is well-formed JSON, so this gets past the syntax and fails on the type of the
  // top-level value.
  const fs::path bad = project("resource", {}, {{"config/resource", "[]"}});
  auto resource = VerifyFiles(bad);
  ASSERT_FALSE(resource);
  EXPECT_EQ(resource.error().Message(), "resource file config/resource is invalid, parse resource file " +
                                            Utf8Text(bad / "config" / "resource") +
                                            " failed: top-level value is an array, want an object");

  // In a manifest the same two brackets are a section header without a name, so the parser itself
  // fails before any field is looked up.
  const fs::path broken = project("manifest", {}, {{"manifest", "[]\n"}});
  auto manifest = VerifyFiles(broken);
  ASSERT_FALSE(manifest);
  // The space at the end of the expected text is part of the message.
  EXPECT_EQ(manifest.error().Message(), "parse manifest file " + Utf8Text(broken / "manifest") +
                                            " failed: empty section name ");
}

// Saving the returned manifest makes the added key visible. The input has four keys and bare line
// feeds; the output has platform as a fifth, empty key at the end, carriage returns before the
// line feeds, and keys padded to the 12 characters of display_name.
TEST_F(VerifyFilesTest, ReturnsTheManifestWithPlatformAdded) {
  auto got = VerifyFiles(project("ok", {}, {}));
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->Get("appname"), "demo");
  // No path is passed: the manifest goes back to the file it was loaded from, which the next check
  // reads.
  ASSERT_TRUE(got->SaveToFile());
  EXPECT_EQ(test_support::ReadFile(dir_ / "ok" / "manifest"),
            "appname      = demo\r\nversion      = 1.0\r\nsource       = thirdparty\r\n"
            "display_name = Demo\r\nplatform     = \r\n");
}

// The existence step must fail just for entries that are known to be absent. An entry whose state
// cannot be determined passes it and is left to the step that reads the file.
TEST_F(VerifyFilesTest, UnreadableEntriesCountAsPresent) {
  const fs::path root = project("loop", {"ICON.PNG"}, {});
  std::error_code error;
  // A relative target is resolved from the link's own directory, so this link points at itself.
  // The error_code overload lets the test skip where links may not be created instead of throwing.
  fs::create_symlink("ICON.PNG", root / "ICON.PNG", error);
  if (error) GTEST_SKIP() << "symbolic links unavailable: " << error.message();
  // A self-referencing link cannot be resolved, yet it is not "does not exist".
  EXPECT_TRUE(checkMandatoryFiles(root));

  // The same is repeated with a file whose content is needed, to show where such an entry does
  // fail.
  fs::remove(root / "config" / "resource");
  fs::create_symlink("resource", root / "config" / "resource", error);
  // A link was created successfully above, so a failure here is a real error and no reason to
  // skip.
  ASSERT_FALSE(error);
  auto got = VerifyFiles(root);
  ASSERT_FALSE(got);
  // Just the beginning is compared, because the rest is the system's own error text and differs
  // between platforms.
  const std::string prefix = "resource file config/resource is invalid, read resource file " +
                             Utf8Text(root / "config" / "resource") + " failed: ";
  EXPECT_TRUE(got.error().Message().starts_with(prefix)) << got.error().Message();
}

}  // namespace
}  // namespace vardopack
