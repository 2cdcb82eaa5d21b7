// A package whose name takes nearly all that a file name may hold: the temporary file it is written to
// beside its place must fit too. On every host, the Windows build under wine included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"
#include "vardoutil/fs/directory.h"
#include "vardoutil/fs/read_file.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// The sample without its desktop UI, whose entry names would have to begin with the appname.
std::vector<test_support::Node> projectNamed(const std::string& appname) {
  std::vector<test_support::Node> project;
  for (const test_support::Node& node : kProject) {
    if (node.path.starts_with("app/ui/")) continue;
    project.push_back(node);
  }
  project.push_back(
      {"manifest", "appname=" + appname + "\nversion=1.0.0\ndisplay_name=Demo\nsource=thirdparty\n"});
  return project;
}

TEST(BuildLongName, PacksUnderANameOfTwoHundredAndFiftyFourBytes) {
  ScratchDir dir;
  const std::string appname = "long" + std::string(239, 'n') + "appname";
  const std::string package = appname + ".ozb";
  ASSERT_EQ(package.size(), 254u);
  WriteTree(dir.Path() / "project", projectNamed(appname));
  const fs::path work = dir.Path() / "work";
  fs::create_directories(work);

  EXPECT_EQ(cli::Run({"build", (dir.Path() / "project").string()}, work),
            (Outcome{kVerifying + "Packing in progress...\nPacking successfully. The output file " + package +
                         " can be found in the working directory.\n",
                     "", 0}));
  // Long names reach the file system through our own layer, which Windows takes them from whole.
  const auto listed = vardoutil::ListDirectory(work);
  ASSERT_TRUE(listed) << listed.error().Message();
  EXPECT_EQ(*listed, std::vector<std::string>{package});
  const auto packed = vardoutil::ReadWholeFile(work / package);
  ASSERT_TRUE(packed) << packed.error().Message();
  EXPECT_EQ(packed->substr(0, 2), "\x1f\x8b");
}

}  // namespace
}  // namespace cli
