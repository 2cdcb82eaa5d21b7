// The Windows program given its project by every form of Win32 path, and packing names that the plain road
// reads as devices or trims. Under wine a share \\localhost\<name> is a directory below the prefix's
// dosdevices\unc\localhost, which is how wine finds shares.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "testing/tar_reading.h"
#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"
#include "vardoutil/fs/remove_tree.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// A share of the test's own on this machine, or none where it cannot be made (outside wine).
class LocalShare {
 public:
  LocalShare() {
    std::wstring prefix(MAX_PATH, L'\0');
    const DWORD size = GetEnvironmentVariableW(L"WINEPREFIX", prefix.data(), MAX_PATH);
    if (size == 0 || size >= MAX_PATH) return;
    prefix.resize(size);
    name_ = "ostrel-share-" + std::to_string(std::random_device{}());
    dir_ = fs::path(L"Z:" + prefix) / "dosdevices" / "unc" / "localhost" / name_;
    fs::create_directories(dir_);
  }
  ~LocalShare() {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  LocalShare(const LocalShare&) = delete;
  LocalShare& operator=(const LocalShare&) = delete;

  bool Available() const { return !dir_.empty(); }
  const fs::path& Dir() const { return dir_; }
  std::string Path() const { return "\\\\localhost\\" + name_; }

 private:
  std::string name_;
  fs::path dir_;
};

class BuildWindowsPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = dir_.Path() / "work";
    fs::create_directories(work_);
    WriteTree(dir_.Path() / "project", kProject);
    project_ = (dir_.Path() / "project").make_preferred().string();
  }

  ScratchDir dir_;
  fs::path work_;
  std::string project_;  // drive-absolute: "Z:\…\project"
};

// Builds the project named by each path from the working directory, one after the other.
void expectBuilds(const std::vector<std::pair<std::string, std::string>>& cases, const fs::path& work) {
  for (const auto& [name, path] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(cli::Run({"build", "-d", path}, work), (Outcome{kSuccess, "", 0}));
    EXPECT_EQ(ReadFile(work / "demo.ozb").substr(0, 2), "\x1f\x8b");
    fs::remove(work / "demo.ozb");
  }
}

TEST_F(BuildWindowsPaths, PacksAProjectNamedByAnyForm) {
  const std::string drive = project_.substr(0, 2);
  expectBuilds({{"verbatim", "\\\\?\\" + project_},
                {"verbatim, not clean", "\\\\?\\" + work_.string() + "\\..\\.\\project"},
                {"device", "\\\\.\\" + project_},
                {"rooted", project_.substr(2)},
                {"drive-relative", drive + "..\\project"}},
               work_);
}

TEST_F(BuildWindowsPaths, PacksAProjectOnAShare) {
  LocalShare share;
  if (!share.Available()) GTEST_SKIP() << "no share of our own outside wine";
  WriteTree(share.Dir() / "project", kProject);
  expectBuilds({{"share", share.Path() + "\\project"},
                {"verbatim share", "\\\\?\\UNC\\" + share.Path().substr(2) + "\\x\\..\\project"}},
               work_);
}

// A failure names the project as the user gave it, never in the form the system was handed.
TEST_F(BuildWindowsPaths, NamesAMissingProjectAsGiven) {
  const std::string missing = "\\\\?\\" + project_ + "-missing";
  const Outcome outcome = cli::Run({"build", "-d", missing}, work_);
  EXPECT_TRUE(outcome.out.starts_with("Packing failed. Copy pack " + missing + " to tmp dir ")) << outcome.out;
  EXPECT_TRUE(outcome.out.ends_with(" error : lstat " + missing + ": no such file or directory")) << outcome.out;
  EXPECT_EQ(outcome.status, 1);
}

// Writes a file by the verbatim form, which the C++ library's streams do not use: they would write "NUL.txt"
// to the null device.
void writeVerbatim(const fs::path& path, const std::string& content) {
  const std::wstring name = L"\\\\?\\" + fs::path(path).make_preferred().native();
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
  CloseHandle(file);
}

// Names that the plain road reads as devices (NUL, AUX) or trims (a trailing space), which git and WSL
// make, are packed like any other file.
TEST_F(BuildWindowsPaths, PacksNamesThePlainRoadCannotOpen) {
  const std::string names[] = {"NUL.txt", "aux.txt", "trail "};
  fs::create_directories(dir_.Path() / "project" / "app" / "www");
  for (const std::string& name : names) {
    writeVerbatim(dir_.Path() / "project" / "app" / "www" / name, "is " + name);
  }
  ASSERT_EQ(cli::Run({"build", project_}, work_), (Outcome{kSuccess, "", 0}));
  const auto package = test_support::ReadTgz(work_ / "demo.ozb");
  const auto appTgz = std::find_if(package.begin(), package.end(), [](const auto& e) { return e.name == "app.tgz"; });
  ASSERT_NE(appTgz, package.end());
  const auto app = test_support::ReadTar(test_support::Gunzip(appTgz->contents));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto entry = std::find_if(app.begin(), app.end(), [&](const auto& e) { return e.name == "www/" + name; });
    ASSERT_NE(entry, app.end());
    EXPECT_EQ(entry->contents, "is " + name);
  }
  // The C++ library cannot remove these names either; the scratch directory goes after them.
  EXPECT_TRUE(vardoutil::RemoveTree(dir_.Path() / "project"));
}

}  // namespace
}  // namespace cli
