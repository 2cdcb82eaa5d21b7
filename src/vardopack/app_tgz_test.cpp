/*
 * Packs small projects with PackAppTgzWithDelAppTgz and compares the results with what the host's
 * own tools report. The tests lay out a project tree in a scratch directory, write and parse its
 * manifest there, pack it, and then look at the archive's entry list, the saved manifest or what
 * is left of the tree. Failure cases also check that the project's members are still in place. The
 * manifest has to be made before the call, because packing takes the parsed object and writes the
 * digest back to the file it came from.
 */
#include "vardopack/app_tgz.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testing/commands.h"
#include "testing/scratch_dir.h"
#include "vardopkg/compress/checksum.h"

namespace vardopack {
namespace {

namespace fs = std::filesystem;
using test_support::Node;

// Entry names as GNU tar reads them, so a fault our writer and reader share cannot hide.
std::vector<std::string> tarEntries(const fs::path& archive) {
  return test_support::OutputLines("tar -tzf " + test_support::ShellQuote(archive.string()));
}

class PackAppTgzTest : public test_support::ScratchDirTest {
 protected:
  void SetUp() override {
    // The base class goes first because dir_, used below, belongs to it.
    ScratchDirTest::SetUp();
#ifdef _WIN32
    // A skip in SetUp returns from it at once and keeps the test body from running, so project_ is
    // never needed on this platform.
    GTEST_SKIP() << "entry lists are read with the host's tar";
#endif
    project_ = dir_ / "project";
    fs::create_directories(project_);
  }
  // Goes through a real file instead of building a Manifest in memory, so that packing has a file
  // to save the digest to. The file is added to the tree already written; the other members stay.
  Manifest manifest(const std::string& text) {
    test_support::WriteTree(project_, {{"manifest", text}});
    auto parsed = ParseManifest(project_ / "manifest");
    EXPECT_TRUE(parsed) << parsed.error().Message();
    return std::move(*parsed);
  }
  fs::path project_;
};

// The ID starts with "demo.", the app name and a dot, and equals the launch name in the manifest
// below, so it passes both UI checks.
constexpr const char* kUiConfig = R"({".url": {"demo.Application": {"title": "Demo"}}})";

TEST_F(PackAppTgzTest, ArchivesAppEntriesAndConfigThenRecordsDigest) {
  // A path ending in a slash makes an empty directory, which must get its own entry in the
  // archive. The old app.tgz is there to be replaced; it must not turn up among the entries.
  test_support::WriteTree(project_, {{"app/server/", ""},
                                     {"app/ui/config", kUiConfig},
                                     {"app/ui/images/icon_64.png", "64"},
                                     {"app/ui/images/icon_256.png", "256"},
                                     {"app/www/", ""},
                                     {"config/privilege", "{}"},
                                     {"config/resource", "{}"},
                                     {"app.tgz", "stale archive shipped with the project"}});
  Manifest m = manifest("appname = \"demo\"\ndesktop_uidir = ui\ndesktop_applaunchname = demo.Application\n");

  const auto result = PackAppTgzWithDelAppTgz(m, project_);
  ASSERT_TRUE(result) << result.error().Message();
  EXPECT_EQ(*result, AppTgzOutcome::kBuilt);

  // Payload entries lose their app/ prefix and come sorted by name, so icon_256 precedes icon_64
  // ('2' sorts before '6'). The config directory from the project's top follows the whole payload.
  EXPECT_EQ(
      tarEntries(project_ / "app.tgz"),
      (std::vector<std::string>{"server", "ui", "ui/config", "ui/images", "ui/images/icon_256.png",
                                "ui/images/icon_64.png", "www", "config", "config/privilege", "config/resource"}));
  // The contents of app/ are removed after packing but the directory itself stays. The config
  // directory is archived too, yet remains in the project.
  EXPECT_TRUE(fs::is_empty(project_ / "app"));
  EXPECT_TRUE(fs::exists(project_ / "config/resource"));
  const std::string digest = vardopkg::compress::GetFileCheckSum(project_ / "app.tgz");
  // An MD5 digest has 128 bits, which makes 32 hex digits.
  ASSERT_EQ(digest.size(), 32u);
  // The saved form differs from the input: quotes are gone, lines end in CRLF, and keys are padded
  // to the 21 characters of desktop_applaunchname.
  EXPECT_EQ(test_support::ReadFile(project_ / "manifest"),
            "appname               = demo\r\n"
            "desktop_uidir         = ui\r\n"
            "desktop_applaunchname = demo.Application\r\n"
            "checksum              = " +
                digest + "\r\n");
}

// The digest is taken from the bytes on their way to the file; it must still be the digest of the
// file as it lies on disk, as an independent tool computes it, over chunks of every kind.
TEST_F(PackAppTgzTest, RecordsTheDigestOfTheArchiveOnDisk) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(11);
  // Three MiB of noise hardly compress while the two MiB of log lines below compress well, so the
  // digest sees output of both kinds.
  std::string noise(3 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string log;
  while (log.size() < (2 << 20)) log += "request " + std::to_string(log.size() % 9973) + " served\n";
  test_support::WriteTree(project_, {{"app/server/noise.bin", noise},
                                     {"app/server/log.txt", log},
                                     {"config/resource", "{}"}});
  Manifest m = manifest("appname=demo\n");
  ASSERT_TRUE(PackAppTgzWithDelAppTgz(m, project_));

  const auto summed = test_support::RunCommand("md5sum " + test_support::ShellQuote((project_ / "app.tgz").string()));
  ASSERT_EQ(summed.status, 0) << summed.output;
  // md5sum prints the digest, then the file name; the first 32 characters are the digest.
  const std::string onDisk = summed.output.substr(0, 32);
  EXPECT_EQ(m.Get("checksum"), onDisk);
  EXPECT_EQ(vardopkg::compress::GetFileCheckSum(project_ / "app.tgz"), onDisk);
  // Only appname was in the input; the two desktop keys appear with empty values, and the checksum
  // comes last.
  EXPECT_EQ(test_support::ReadFile(project_ / "manifest"),
            "appname               = demo\r\n"
            "desktop_uidir         = \r\n"
            "desktop_applaunchname = \r\n"
            "checksum              = " +
                onDisk + "\r\n");
}

// With no app/ directory, bin is packed under its own name and the UI directories are looked up at
// the project's top.
TEST_F(PackAppTgzTest, WithoutAppUsesBinAndRootUiDirectories) {
  // The IDs follow the manifest below: "site:web" demands the prefix "site.", while the bare
  // "admin" takes the app name and demands "demo.". The text in ui/config is not JSON, so the test
  // would fail if that unnamed directory were parsed.
  test_support::WriteTree(project_, {{"bin/run", "x"},
                                     {"web/config", R"({"g": {"site.Home": {}}})"},
                                     {"admin/config", R"({"g": {"demo.Admin": {}}})"},
                                     {"ui/config", "not examined into the archive"},
                                     {"config/resource", "{}"}});
  // The double space and the trailing one give empty pieces, which must be skipped.
  Manifest m = manifest("appname=demo\ndesktop_uidir= site:web  admin \n");

  ASSERT_TRUE(PackAppTgzWithDelAppTgz(m, project_));
  // UI directories keep the order of the manifest, so web comes before admin.
  EXPECT_EQ(tarEntries(project_ / "app.tgz"), (std::vector<std::string>{"bin", "bin/run", "config", "config/resource",
                                                                        "web", "web/config", "admin", "admin/config"}));
  // Archived members leave the project; ui was not archived and must stay.
  for (const char* gone : {"bin", "web", "admin"}) EXPECT_FALSE(fs::exists(project_ / gone)) << gone;
  EXPECT_TRUE(fs::exists(project_ / "ui/config"));
}

TEST_F(PackAppTgzTest, UiDirectoryAlreadyListedIsNotRepeated) {
  test_support::WriteTree(project_, {{"app/ui/config", R"({"g": {"x.A": {}}})"},
                                     {"app/admin/config", R"({"g": {"y.B": {}}})"},
                                     {"config/resource", "{}"}});
  // The three pieces name two directories: "x:ui" and "x:./ui/" both mean ui, and "extra" is
  // ignored. Both directories already came with the payload of app/, so they are listed once,
  // ahead of config.
  Manifest m = manifest("appname=demo\ndesktop_uidir=x:ui y:admin:extra x:./ui/\n");
  ASSERT_TRUE(PackAppTgzWithDelAppTgz(m, project_));
  EXPECT_EQ(tarEntries(project_ / "app.tgz"),
            (std::vector<std::string>{"admin", "admin/config", "ui", "ui/config", "config", "config/resource"}));
}

TEST_F(PackAppTgzTest, WriteFailuresNameTheArchive) {
  struct Case {
    const char* name;
    std::vector<Node> tree;
    std::string manifest;
    // In the first case packing falls back to bin, which is absent too. In the second, the UI
    // check passes over a directory that does not exist, so the failure only shows when the
    // archive needs it.
    std::string missing;  // the member the writer cannot find
  } const cases[] = {
      {"neither app nor bin", {{"config/resource", "{}"}}, "appname=demo\n", "bin"},
      {"named ui dir absent",
       {{"app/server/", ""}, {"config/resource", "{}"}},
       "appname=demo\ndesktop_uidir=gone\n",
       "app/gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share project_, so each starts from an empty tree; otherwise members of one case
    // could satisfy the next.
    fs::remove_all(project_);
    fs::create_directories(project_);
    test_support::WriteTree(project_, c.tree);
    Manifest m = manifest(c.manifest);
    const auto result = PackAppTgzWithDelAppTgz(m, project_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), "compress " + (project_ / "app.tgz").string() + " file error : lstat " +
                                            (project_ / c.missing).string() + ": no such file or directory");
    // Nothing was removed before the write failed.
    EXPECT_TRUE(fs::exists(project_ / "config/resource"));
  }
}

TEST_F(PackAppTgzTest, UiCheckFailureStopsBeforeWriting) {
  // With no desktop_uidir the UI directory is "ui". It exists here but has no config file, which
  // the check refuses, unlike a directory that is wholly absent.
  test_support::WriteTree(project_, {{"app/ui/", ""}, {"config/resource", "{}"}});
  Manifest m = manifest("appname=demo\n");
  const auto result = PackAppTgzWithDelAppTgz(m, project_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "required file \"app/ui/config\" is missing");
  // The check has to come before the archive is opened, or a partial app.tgz would be left behind.
  EXPECT_FALSE(fs::exists(project_ / "app.tgz"));
  EXPECT_TRUE(fs::exists(project_ / "app/ui"));
}

// Archived members are removed from the staged copy, but never anything outside it, whatever the
// manifest names or wherever a link in the project leads.
TEST_F(PackAppTgzTest, NeverRemovesOutsideTheProject) {
  test_support::WriteTree(
      dir_, {{"outside/config", "{}"}, {"outside/keep", "user data"}, {"linked/server/keep", "user data"}});
  test_support::WriteTree(project_, {{"config/resource", "{}"}, {"bin/run", "x"}});
  Manifest m = manifest("appname=demo\ndesktop_uidir=x:../outside\n");
  ASSERT_TRUE(PackAppTgzWithDelAppTgz(m, project_));
  EXPECT_EQ(test_support::ReadFile(dir_ / "outside/keep"), "user data");
  EXPECT_FALSE(fs::exists(project_ / "bin"));

  fs::remove(project_ / "app.tgz");
  // Now app is a link to a directory beside the project. Packing may read through it, but removal
  // must not follow it, or the user's file would be deleted.
  fs::create_directory_symlink(dir_ / "linked", project_ / "app");
  Manifest m2 = manifest("appname=demo\n");
  ASSERT_TRUE(PackAppTgzWithDelAppTgz(m2, project_));
  EXPECT_EQ(test_support::ReadFile(dir_ / "linked/server/keep"), "user data");
}

}  // namespace
}  // namespace vardopack
