// The Windows program packing a name that Win32 would read as a path of its own: "c:leak.txt" is, as a
// path, leak.txt in drive C's working directory. wine lists such a name as it was made on Linux; the build
// packs that file with its own contents, never the working directory's file of the other name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>

#include "testing/exact_names_win32.h"
#include "testing/tar_reading.h"
#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// The entry of app.tgz named name in the package, with "missing" as its contents where there is none.
std::string appEntryContents(const fs::path& package, const std::string& name) {
  const auto members = test_support::ReadTgz(package);
  const auto appTgz = std::find_if(members.begin(), members.end(), [](const auto& e) { return e.name == "app.tgz"; });
  if (appTgz == members.end()) return "missing app.tgz";
  const auto app = test_support::ReadTar(test_support::Gunzip(appTgz->contents));
  const auto entry = std::find_if(app.begin(), app.end(), [&](const auto& e) { return e.name == name; });
  return entry == app.end() ? "missing" : entry->contents;
}

class ListedNamesTest : public SampleProjectTest {};

TEST_F(ListedNamesTest, PacksANameWithADriveInItAsItself) {
  const fs::path app = test_support::ExactlyNamed(project_ / "app");
  if (app.empty()) GTEST_SKIP() << "only wine lists a name with a drive in it";
  // The working directory's drive, which the name would send the plain road to.
  std::wstring drive = work_.root_name().native();
  ASSERT_EQ(drive.size(), 2U);
  drive[0] = static_cast<wchar_t>(std::towlower(drive[0]));
  const std::string name = fs::path(drive).string() + "leak.txt";
  // Joined as text: the path library would take the name's drive for the path's.
  test_support::WriteExactly(fs::path(app.native() + L"\\" + drive + L"leak.txt"), "the project's own");
  test_support::WriteFile(work_ / "leak.txt", "the working directory's");

  EXPECT_EQ(cli::Run({"build", project_.string()}, work_), (Outcome{kSuccess, "", 0}));
  EXPECT_EQ(appEntryContents(work_ / "demo.ozb", name), "the project's own");
}

}  // namespace
}  // namespace cli
