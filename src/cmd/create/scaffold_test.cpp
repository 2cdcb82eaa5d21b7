// Filling a placed project in: the placeholder replacement, the manifest keys and the failures that stop it.
#include "cmd/create/scaffold.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cmd/create/create.h"
#include "testing/scratch_dir.h"
#include "vardoutil/fs/read_file.h"

namespace cmd::create {
namespace {

using test_support::ReadFile;

namespace fs = std::filesystem;

// Checks filling by writing small files into a scratch directory, running the replacement or the
// whole fill there, and comparing the exact bytes read back. The FillProject cases take their row
// from SelectSample, so they also check which files each row lists. The ValidateTest cases only
// look at names and need no directory.
class ScaffoldTest : public test_support::ScratchDirTest {};

TEST(ValidateTest, TemplateInAnyLetterCase) {
  struct Case {
    const char* value;
    bool ok;
  };
  // Letter case is ignored, but the whole word must match: one letter too many, one too few or a
  // leading space is refused, and so is an empty name.
  const Case cases[] = {{"native", true}, {"NATIVE", true}, {"Docker", true}, {"dOcKeR", true},
                        {"", false},      {"dockers", false}, {" native", false}, {"nativ", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto valid = validateTemplate(c.value);
    EXPECT_EQ(valid.has_value(), c.ok);
    if (!valid) {
      EXPECT_EQ(valid.error().Message(), "only Native Or Docker can Select");
    }
  }
}

// One case for each pair of template and UI choice; the second argument means "without UI", so
// true picks the archive that lacks "-ui" in its name.
TEST(ValidateTest, SelectsTheSampleByTemplateAndUi) {
  EXPECT_EQ(SelectSample("native", false).archivePath, "Mainland/native-ui-application-sample.tgz");
  EXPECT_EQ(SelectSample("native", true).archivePath, "Mainland/native-application-sample.tgz");
  EXPECT_EQ(SelectSample("docker", false).archivePath, "Mainland/docker-ui-application-sample.tgz");
  EXPECT_EQ(SelectSample("docker", true).archivePath, "Mainland/docker-application-sample.tgz");
}

TEST_F(ScaffoldTest, ReplaceAppNameFillsOnlyThatPlaceholder) {
  const fs::path file = dir_ / "config";
  // Adjacent placeholders must both be filled, while near misses (other letter case, a missing or
  // misplaced brace) stay as they are.
  test_support::WriteFile(file, "{appname}/{appname}{appname} {APPNAME} {appname {app}name} docker-{appname}\n");
  ASSERT_TRUE(replaceAppName(file, "demo"));
  EXPECT_EQ(ReadFile(file), "demo/demodemo {APPNAME} {appname {app}name} docker-demo\n");

  // A name holding the placeholder is not filled again.
  test_support::WriteFile(file, "{appname}-{appname}");
  ASSERT_TRUE(replaceAppName(file, "x{appname}"));
  // Two placeholders give two copies of the name. Searching again from the start after each
  // replacement would find the inserted text and never finish.
  EXPECT_EQ(ReadFile(file), "x{appname}-x{appname}");
}

// A missing file counts as success, and the call must not create an empty one in its place.
TEST_F(ScaffoldTest, ReplaceAppNameLeavesAMissingFileMissing) {
  ASSERT_TRUE(replaceAppName(dir_ / "absent", "demo"));
  EXPECT_FALSE(fs::exists(dir_ / "absent"));
}

#ifndef _WIN32
TEST_F(ScaffoldTest, ReplaceAppNameKeepsPermissions) {
  const fs::path file = dir_ / "resource";
  test_support::WriteFile(file, "{appname}");
  // Owner-only access differs from what a new file gets under the usual umask, so a rewrite that
  // lost the old mode would show.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(replaceAppName(file, "demo"));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
}
#endif

// A sample-like project: manifest and every placeholder file of the docker sample with UI.
void writeProject(const fs::path& dir) {
  // Quotes, a blank line and bare line feeds are there on purpose: the saved manifest has none of
  // them, so the tests see the layout being rewritten as well as the values.
  test_support::WriteFile(dir / "manifest",
            "appname=\"your-app-name\"\nsource=\"store\"\n\ndesktop_applaunchname=\"{appname}.Application\"\n");
  for (const char* file : {"app/ui/config", "config/resource", "config/privilege", "app/docker/docker-compose.yaml",
                           "cmd/main"}) {
    // Each file starts with its own path, so content written to the wrong file would be noticed.
    test_support::WriteFile(dir / file, std::string(file) + " {appname}\n");
  }
}

TEST_F(ScaffoldTest, FillProjectSetsKeysAndFillsTheRowsFiles) {
  writeProject(dir_);
  ASSERT_TRUE(FillProject(dir_, "demo", SelectSample("docker", false)));
  // Keys are padded to the longest one, desktop_applaunchname with 21 characters, so appname gets
  // 14 spaces before " = ". Lines end in CRLF.
  EXPECT_EQ(ReadFile(dir_ / "manifest"),
            "appname               = demo\r\n"
            "source                = thirdparty\r\n"
            "desktop_applaunchname = demo.Application\r\n");
  for (const char* file : {"app/ui/config", "config/resource", "config/privilege", "app/docker/docker-compose.yaml",
                           "cmd/main"}) {
    EXPECT_EQ(ReadFile(dir_ / file), std::string(file) + " demo\n");
  }
}

// The UI config and cmd/main exist here although the expected result leaves them unfilled: the
// chosen row decides what is filled, not what lies on disk. The launch name keeps its placeholder
// too, yet loses its quotes when the manifest is saved.
TEST_F(ScaffoldTest, FillProjectWithoutUiLeavesUiAlone) {
  writeProject(dir_);
  ASSERT_TRUE(FillProject(dir_, "demo", SelectSample("native", true)));
  EXPECT_EQ(ReadFile(dir_ / "manifest"),
            "appname               = demo\r\n"
            "source                = thirdparty\r\n"
            "desktop_applaunchname = {appname}.Application\r\n");
  EXPECT_EQ(ReadFile(dir_ / "app/ui/config"), "app/ui/config {appname}\n");
  EXPECT_EQ(ReadFile(dir_ / "cmd/main"), "cmd/main {appname}\n");
  EXPECT_EQ(ReadFile(dir_ / "config/privilege"), "config/privilege demo\n");
}

TEST_F(ScaffoldTest, FillProjectStopsAtAPlaceholderFileItCannotRead) {
  writeProject(dir_);
  fs::remove(dir_ / "config/privilege");
  // A directory in the file's place exists, so it is not skipped like a missing file, and reading
  // it fails even for a privileged user.
  fs::create_directories(dir_ / "config/privilege");
  auto filled = FillProject(dir_, "demo", SelectSample("docker", false));
  ASSERT_FALSE(filled);
  const std::string path = (dir_ / "config" / "privilege").string();
#ifdef _WIN32
  // Windows already refuses to open a directory and words the reason itself, so only the start is
  // compared; elsewhere the open succeeds and the read fails.
  EXPECT_TRUE(filled.error().Message().starts_with("open " + path + ": ")) << filled.error().Message();
#else
  EXPECT_EQ(filled.error().Message(), "read " + path + ": is a directory");
#endif
  // The manifest is not saved after the failure.
  EXPECT_EQ(ReadFile(dir_ / "manifest").substr(0, 8), "appname=");
}

// The scratch directory is empty. Absent placeholder files are tolerated, but an absent manifest
// must fail and be named; the system's reason after the colon is not compared.
TEST_F(ScaffoldTest, FillProjectReportsAMissingManifest) {
  auto filled = FillProject(dir_, "demo", SelectSample("native", false));
  ASSERT_FALSE(filled);
  const std::string want = "open " + (dir_ / "manifest").string() + ": ";
  EXPECT_TRUE(filled.error().Message().starts_with(want)) << filled.error().Message();
}

}  // namespace
}  // namespace cmd::create
