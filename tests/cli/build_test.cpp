// The real binary's build command: the package it writes, what it prints, and what it leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>

#include "testing/commands.h"
#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"

namespace cli {
namespace {

using test_support::ReadFile;

namespace fs = std::filesystem;

using test_support::OutputLines;

std::vector<std::string> entries(const fs::path& archive) { return OutputLines("tar -tzf '" + archive.string() + "'"); }

std::string md5(const fs::path& file) { return OutputLines("md5sum < '" + file.string() + "'").at(0).substr(0, 32); }

// Every path below root with its kind, permission bits and content or link text.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto status = entry.symlink_status();
    std::string value = std::to_string(static_cast<int>(status.permissions())) + ":";
    if (fs::is_symlink(status)) {
      value += "link:" + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status)) {
      value += "file:" + ReadFile(entry.path());
    } else {
      value += "dir";
    }
    state[entry.path().lexically_relative(root).generic_string()] = value;
  }
  return state;
}

// The success road on every host, the Windows build under wine included: no host tools involved.
TEST(BuildAnyHost, PacksProject) {
  ScratchDir dir;
  const fs::path project = dir.Path() / "project";
  const fs::path work = dir.Path() / "work";
  WriteTree(project, kProject);
  fs::create_directories(work);
  const auto before = snapshot(project);
  EXPECT_EQ(cli::Run({"build", project.string()}, work), (Outcome{kSuccess, "", 0}));
  EXPECT_EQ(ReadFile(work / "demo.ozb").substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(snapshot(project), before);
  EXPECT_EQ(snapshot(work).size(), 1u);
}

// Project directories named beyond ASCII, given as the argument or with -d: on Windows the name reaches
// the file system whole, and the messages carry it as the same UTF-8 bytes as on any other host.
TEST(BuildAnyHost, ProjectDirectoriesNamedBeyondAscii) {
  const std::string names[] = {
      "caf\xc3\xa9",                              // café
      "\xce\xb1\xce\xb2\xce\xb3",                  // αβγ
      "\xe5\xba\x94\xe7\x94\xa8",                  // 应用
      "\xf0\x9f\x98\x80",                          // 😀
      "\xe5\xba\x94\xe7\x94\xa8/caf\xc3\xa9 \xf0\x9f\x98\x80",  // nested, with a space
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    const fs::path project = dir.Path() / fs::path(std::u8string(name.begin(), name.end()));
    WriteTree(project, kProject);
    EXPECT_EQ(cli::Run({"build", name}, dir.Path()), (Outcome{kSuccess, "", 0}));
    EXPECT_EQ(cli::Run({"build", "-d", name}, dir.Path()), (Outcome{kSuccess, "", 0}));
    EXPECT_EQ(ReadFile(dir.Path() / "demo.ozb").substr(0, 2), "\x1f\x8b");

    // A missing one is named in the failure as it was given, after the working directory.
    const Outcome missing = cli::Run({"build", name + "-missing"}, dir.Path());
    const std::u8string absolute = (dir.Path() / fs::path(std::u8string(name.begin(), name.end()))).make_preferred().u8string();
    const std::string shown = std::string(absolute.begin(), absolute.end()) + "-missing";
    EXPECT_TRUE(missing.out.starts_with("Packing failed. Copy pack " + shown + " to tmp dir ")) << missing.out;
    EXPECT_TRUE(missing.out.ends_with(" error : lstat " + shown + ": no such file or directory")) << missing.out;
    EXPECT_EQ(missing.status, 1);
  }
}

// Paths that on Windows only the wide-character calls reach, in the "\\?\" form past 260 characters: a
// project below a directory named in Chinese characters, with the package written there too, and a project
// path of about 300 characters. The project goes by a relative name, so that only the file system, not the
// way the command line reaches the program, has to carry the path.
TEST(BuildAnyHost, PacksProjectsAtUnusualPaths) {
  const std::string segment(60, 'x');
  struct Case {
    const char* name;
    fs::path work;     // the working directory, below the test's own
    std::string from;  // the project, relative to the working directory
  } const cases[] = {
      {"non-ASCII directory", fs::path(u8"\u9879\u76ee\u76ee\u5f55"), "demo"},
      {"long path", fs::path("work"), segment + "/" + segment + "/" + segment + "/" + segment + "/demo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path work = dir.Path() / c.work;
    WriteTree(work / fs::path(c.from), kProject);
    const auto before = snapshot(work / fs::path(c.from));
    EXPECT_EQ(cli::Run({"build", "-d", c.from}, work), (Outcome{kSuccess, "", 0}));
    EXPECT_EQ(ReadFile(work / "demo.ozb").substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(snapshot(work / fs::path(c.from)), before);
  }
}

class BuildTest : public SampleProjectTest {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "runs host tools (env, tar, sh)";
#endif
    SampleProjectTest::SetUp();
  }
  // ostrel with a private temporary directory, so what it leaves there can be seen.
  Outcome build(const std::vector<std::string>& args) {
    std::vector<std::string> full = {"TMPDIR=" + tmp_.string(), BinaryPath(), "build"};
    full.insert(full.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/env", full, work_);
  }
};

TEST_F(BuildTest, PacksProjectAndLeavesItUntouched) {
  fs::create_symlink("demo", project_ / "app/server/current");
  fs::permissions(project_ / "cmd/main", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto before = snapshot(project_);

  EXPECT_EQ(build({project_.string()}), (Outcome{kSuccess, "", 0}));

  const fs::path package = work_ / "demo.ozb";
  EXPECT_EQ(entries(package),
            (std::vector<std::string>{"app.tgz", "cmd", "cmd/install_callback", "cmd/install_init", "cmd/main",
                                      "cmd/uninstall_callback", "cmd/uninstall_init", "cmd/upgrade_callback",
                                      "cmd/upgrade_init", "config", "config/privilege", "config/resource", "ICON.PNG",
                                      "ICON_256.PNG", "manifest", "wizard"}));
  const fs::path unpacked = dir_.Path() / "unpacked";
  fs::create_directories(unpacked);
  OutputLines("tar -xzf '" + package.string() + "' -C '" + unpacked.string() + "' app.tgz manifest");
  EXPECT_EQ(entries(unpacked / "app.tgz"),
            (std::vector<std::string>{"server", "server/current", "server/demo", "ui", "ui/config", "ui/images",
                                      "ui/images/icon_64.png", "config", "config/privilege", "config/resource"}));
  const std::string digest = md5(unpacked / "app.tgz");
  ASSERT_EQ(digest.size(), 32u);
  EXPECT_EQ(ReadFile(unpacked / "manifest"),
            "appname               = demo\r\n"
            "version               = 1.0.0\r\n"
            "display_name          = Demo\r\n"
            "source                = thirdparty\r\n"
            "desktop_uidir         = ui\r\n"
            "desktop_applaunchname = demo.Application\r\n"
            "platform              = \r\n"
            "checksum              = " +
                digest + "\r\n");
  EXPECT_EQ(OutputLines("tar -tvzf '" + package.string() + "' cmd/main").at(0).substr(0, 10), "-r--r--r--");

  EXPECT_EQ(snapshot(project_), before);
  EXPECT_TRUE(tmpIsEmpty());
  EXPECT_EQ(snapshot(work_).size(), 1u);
}

TEST_F(BuildTest, ReportsEachCheckAsTheBuildPrintsIt) {
  const std::string verifying = "Verifying files...\n";
  const std::string packing = verifying + "Packing in progress...\n";
  struct Case {
    const char* name;
    std::string remove;  // a project path to delete first
    std::vector<test_support::Node> change;
    Outcome want;
  } const cases[] = {
      {"directory as mandatory file", "ICON.PNG", {{"ICON.PNG/", ""}}, {kSuccess, "", 0}},
      {"lifecycle script",
       "cmd/upgrade_callback",
       {},
       {verifying + "Packing failed. Required file \"cmd/upgrade_callback\" is missing\n", "", 1}},
      {"wizard",
       "",
       {{"wizard/uninstall", "{"}},
       {verifying +
            "Packing failed. File \"uninstall\" is not valid due to JSON format or content validation failure.\n",
        "", 1}},
      {"platform",
       "",
       {{"manifest", "appname=demo\nversion=1\ndisplay_name=D\nsource=s\nplatform=ARM\n"}},
       {verifying + "Packing failed. The value for platform in manifest is invalid. It must be one of x86, arm, "
                    "loongarch, risc-v, or all. Default is x86.\n",
        "", 1}},
      {"required key",
       "",
       {{"manifest", "appname=demo\nversion=1\nsource=s\n"}},
       {verifying + "Packing failed. Required field display_name is missing in manifest file\n", "", 1}},
      {"i18n",
       "",
       {{"i18n/fr", "{}"}},
       {verifying + "Packing failed. The i18n directory must contain en or en-US file.\n", "", 1}},
      {"entry ID",
       "",
       {{"app/ui/config", R"({".url": {"demo.ApplicationWithAVeryLongName": {}}})"}},
       {verifying +
            "Packing failed. The entry ID \"demo.ApplicationWithAVeryLongName\" exceeds the 32-character limit.\n",
        "", 1}},
      {"entry prefix",
       "",
       {{"app/ui/config", R"({".url": {"other.Application": {}}})"}},
       {packing + "Packing failed. The entry name \"other.Application\" in \"app/ui/config\" should start with demo\n",
        "", 1}},
      {"launch name",
       "",
       {{"app/ui/config", R"({".url": {"demo.Other": {}}})"}},
       {packing + "Packing failed. The value of desktop_applaunchname in manifest does not match any entry name "
                  "defined in app/ui/config\n",
        "", 1}},
      {"ui dir without config",
       "app/ui/config",
       {},
       {packing + "Packing failed. Required file \"app/ui/config\" is missing\n", "", 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(project_);
    WriteTree(project_, kProject);
    if (!c.remove.empty()) fs::remove(project_ / c.remove);
    WriteTree(project_, c.change);
    EXPECT_EQ(build({"-d", project_.string(), "ignored"}), c.want);
    EXPECT_TRUE(tmpIsEmpty());
  }
}

// Only a failure of a wizard file becomes the wizard sentence; a message that merely mentions the word,
// through the application's name or the temporary directory's path, is printed as it is.
TEST_F(BuildTest, WordsOnlyWizardFileFailuresAsWizardFailures) {
  WriteTree(project_, {{"manifest",
                        "appname=wizardapp\nversion=1\ndisplay_name=D\nsource=s\n"
                        "desktop_uidir=ui\ndesktop_applaunchname=wizardapp.Application\n"},
                       {"app/ui/config", R"({".url": {"wizardapp.ApplicationNamedAtLength": {}}})"}});
  EXPECT_EQ(build({project_.string()}),
            (Outcome{"Verifying files...\nPacking failed. The entry ID \"wizardapp.ApplicationNamedAtLength\" "
                     "exceeds the 32-character limit.\n",
                     "", 1}));
  EXPECT_TRUE(tmpIsEmpty());

  fs::remove_all(project_);
  WriteTree(project_, kProject);
  tmp_ = dir_.Path() / "wizard" / "tmp";
  fs::create_directories(tmp_);
  WriteTree(project_, {{"config/resource", "{"}});
  const Outcome resource = build({project_.string()});
  const std::regex want(
      "Verifying files\\.\\.\\.\nPacking failed\\. Resource file config/resource is invalid, parse resource file " +
      tmp_.string() + "/ostrel\\.[0-9]+/config/resource failed: [^\n]+\n");
  EXPECT_TRUE(std::regex_match(resource.out, want)) << resource.out;
  EXPECT_EQ(resource.status, 1);

  WriteTree(project_, {{"config/resource", "{}"}, {"wizard/config", "{"}});
  EXPECT_EQ(build({project_.string()}),
            (Outcome{"Verifying files...\nPacking failed. File \"config\" is not valid due to JSON format or "
                     "content validation failure.\n",
                     "", 1}));
  EXPECT_TRUE(tmpIsEmpty());
}

TEST_F(BuildTest, StopsBeforeVerifying) {
  EXPECT_EQ(build({"-d", ""}),
            (Outcome{"Packing failed. Directory is not set, please set it with -d or --directory\n", "", 1}));

  const Outcome missing = build({"no-such-project"});
  const std::string project = (work_ / "no-such-project").string();
  const std::regex want("Packing failed\\. Copy pack " + project + " to tmp dir " + tmp_.string() +
                        "/ostrel\\.[0-9]+ error : lstat " + project + ": no such file or directory");
  EXPECT_TRUE(std::regex_match(missing.out, want)) << missing.out;
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(tmpIsEmpty());

  const Outcome help = build({"-d", project_.string(), "help"});
  EXPECT_EQ(help.out.substr(0, 30), "Build command (ostrel build) w");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(tmpIsEmpty());
}

// A package that cannot be written completely leaves the previous one as it was, and no partial file.
TEST_F(BuildTest, KeepsExistingPackageWhenWriteFails) {
  WriteTree(work_, {{"demo.ozb", "previous package"}});
  // Incompressible data: 200 KiB in app.tgz and again in i18n, so every staged file stays under the limit
  // of 300 KiB while the package exceeds it.
  OutputLines("head -c 204800 /dev/urandom > '" + (project_ / "app/server/data").string() + "'");
  WriteTree(project_, {{"i18n/en", ""}});
  OutputLines("head -c 204800 /dev/urandom > '" + (project_ / "i18n/en").string() + "'");

  const std::string command = "trap '' XFSZ; ulimit -f 300; exec env TMPDIR='" + tmp_.string() + "' '" + BinaryPath() +
                              "' build '" + project_.string() + "'";
  const Outcome outcome = RunProgram("/bin/bash", {"-c", command}, work_);  // bash counts ulimit -f in KiB
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.out.starts_with("Verifying files...\nPacking in progress...\nPacking failed. Compress " +
                                      tmp_.string() + "/ostrel."))
      << outcome.out;
  EXPECT_TRUE(outcome.out.ends_with(": file too large\n")) << outcome.out;
  EXPECT_TRUE(ReadFile(work_ / "demo.ozb") == "previous package");
  EXPECT_EQ(snapshot(work_).size(), 1u);
  EXPECT_TRUE(tmpIsEmpty());
}

TEST_F(BuildTest, ConcurrentBuildsLeaveOneValidPackage) {
  const std::string one =
      "env TMPDIR='" + tmp_.string() + "' '" + BinaryPath() + "' build '" + project_.string() + "' > /dev/null";
  const Outcome outcome = RunProgram("/bin/sh", {"-c", one + " & " + one + " & " + one + " & wait"}, work_);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(snapshot(work_).size(), 1u);
  const fs::path unpacked = dir_.Path() / "unpacked";
  fs::create_directories(unpacked);
  OutputLines("tar -xzf '" + (work_ / "demo.ozb").string() + "' -C '" + unpacked.string() + "' app.tgz manifest");
  const std::string digest = md5(unpacked / "app.tgz");
  ASSERT_EQ(digest.size(), 32u);
  EXPECT_TRUE(ReadFile(unpacked / "manifest").ends_with("checksum              = " + digest + "\r\n"));
  EXPECT_TRUE(tmpIsEmpty());
}

}  // namespace
}  // namespace cli
