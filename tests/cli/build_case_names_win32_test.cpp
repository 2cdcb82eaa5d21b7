// The Windows program on a project whose names differ only in case, as a case-sensitive folder (WSL, or
// one marked by fsutil) holds them: each file reaches the package with its own contents, and names that
// the staging directory cannot keep apart fail the build with one clear line and leave nothing behind.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "testing/exact_names_win32.h"
#include "testing/tar_reading.h"
#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Regular files by name, with their contents.
using Files = std::map<std::string, std::string>;

Files filesIn(const std::vector<test_support::ReadEntry>& entries) {
  Files files;
  for (const test_support::ReadEntry& entry : entries) {
    if (entry.type == '0' || entry.type == '\0') files[entry.name] = entry.contents;
  }
  return files;
}

// The package's own members and those of the app.tgz inside it.
struct Package {
  Files members;
  Files app;
};

Package readPackage(const fs::path& path) {
  Package package;
  package.members = filesIn(test_support::ReadTgz(path));
  if (const auto app = package.members.find("app.tgz"); app != package.members.end()) {
    package.app = filesIn(test_support::ReadTar(test_support::Gunzip(app->second)));
  }
  return package;
}

// The staging directory's number follows the clock.
Outcome withStagingNumberMasked(Outcome outcome) {
  static const std::regex kNumber("ostrel\\.[0-9]+");
  outcome.out = std::regex_replace(outcome.out, kNumber, "ostrel.N");
  return outcome;
}

// Files are made through the exact form, so that wine, which looks names up ignoring case, does not take
// the second name for the first.
class CaseNamesTest : public SampleProjectTest {
 protected:
  void SetUp() override {
    SampleProjectTest::SetUp();
    exact_ = test_support::ExactlyNamed(project_);
    if (exact_.empty()) GTEST_SKIP() << "names that differ only in case are made here through wine alone";
  }

  // Writes each file at its path below the project, "/" separated, its directories made as needed.
  void writeExactly(const Files& files) const {
    for (const auto& [path, contents] : files) {
      fs::path target = exact_;
      std::size_t start = 0;
      for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
        target /= path.substr(start, slash - start);
        fs::create_directory(target);
        start = slash + 1;
      }
      test_support::WriteExactly(target / path.substr(start), contents);
    }
  }

  Outcome build() { return RunWithTemporaryDirectory({"build", project_.string()}, work_, tmp_); }

  fs::path exact_;
};

// Payload files are streamed by the names the listing gives, and staged files are read by theirs, so a
// name that differs only in case never stands in for another, whether both reach the package or only
// one does.
TEST_F(CaseNamesTest, EachFileKeepsItsOwnContents) {
  struct Case {
    const char* name;
    Files files;    // beside the sample project's own
    Files members;  // of the package, app.tgz left out: compared in full
    Files app;      // of app.tgz, those whose names begin with the first of them
  } const cases[] = {
      {"two payload files",
       {{"app/www/Readme.txt", "A"}, {"app/www/README.txt", "B"}},
       {},
       {{"www/README.txt", "B"}, {"www/Readme.txt", "A"}}},
      {"the UI entries beside a payload file the checks do not read",
       {{"app/ui/CONFIG", "not the entries"}},
       {},
       {{"ui/CONFIG", "not the entries"},
        {"ui/config", R"({".url": {"demo.Application": {"title": "Demo", "port": "8080", "url": "/"}}})"},
        {"ui/images/icon_64.png", "64"}}},
      {"an icon beside a file at the top that is no member", {{"icon.png", "not the icon"}}, {}, {}},
  };
  Files members;
  for (const test_support::Node& node : kProject) {
    if (!node.path.ends_with('/') && !node.path.starts_with("app/") && node.path != "README" &&
        node.path != "old.ozb") {
      members[node.path] = node.content;
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(project_);
    WriteTree(project_, kProject);
    writeExactly(c.files);
    fs::remove(work_ / "demo.ozb");

    EXPECT_EQ(build(), (Outcome{kSuccess, "", 0}));

    Package package = readPackage(work_ / "demo.ozb");
    EXPECT_TRUE(package.members.erase("app.tgz"));
    // The manifest gains the checksum of app.tgz: only its presence is compared here.
    EXPECT_TRUE(package.members.erase("manifest"));
    Files want = members;
    want.erase("manifest");
    EXPECT_EQ(package.members, want);
    if (!c.app.empty()) {
      const std::string prefix = c.app.begin()->first.substr(0, c.app.begin()->first.find('/') + 1);
      std::erase_if(package.app, [&](const auto& file) { return !file.first.starts_with(prefix); });
      EXPECT_EQ(package.app, c.app);
    }
    EXPECT_TRUE(tmpIsEmpty());
  }
}

// A staged file or directory whose name another one in the same directory already holds in another case
// cannot be made in a staging directory that knows no case: the build says which, and leaves neither a
// staging directory nor a package.
TEST_F(CaseNamesTest, StagedNamesThatCannotBeKeptApartFailTheBuild) {
  struct Case {
    const char* name;
    Files files;          // beside the sample project's own
    std::string call;     // the one that met the name taken
    std::string refused;  // below the staging directory: the second name in byte order
  } const cases[] = {
      {"a lifecycle script", {{"cmd/MAIN", "MAIN script"}}, "open", "cmd\\main"},
      {"a directory of descriptors", {{"config/Extra/a", "a"}, {"config/extra/b", "b"}}, "mkdir", "config\\extra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(project_);
    WriteTree(project_, kProject);
    writeExactly(c.files);

    const std::string staging = tmp_.string() + "\\ostrel.N";
    EXPECT_EQ(withStagingNumberMasked(build()),
              (Outcome{"Packing failed. Copy pack " + project_.string() + " to tmp dir " + staging + " error : " +
                           c.call + " " + staging + "\\" + c.refused + ": file exists",
                       "", 1}));
    EXPECT_TRUE(tmpIsEmpty());
    EXPECT_TRUE(fs::is_empty(work_));
  }
}

}  // namespace
}  // namespace cli
