// The walk's primitives on Windows, on the system itself: a listed name is one element whatever it holds,
// a file's status is read again from its handle, a directory is held while it is walked, and a link is
// never opened as what it leads to (where the system can make one: wine cannot).
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <fstream>
#include <string>
#include <vector>

#include "testing/exact_names_win32.h"
#include "testing/links_win32.h"
#include "testing/scratch_dir.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/tree_host.h"
#include "vardoutil/fs/walk.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// Keeps what one file's reading handed over.
class ContentsSink final : public WalkSink {
 public:
  util::Result<> Entry(const WalkedEntry&) override { return {}; }
  util::Result<> Contents(std::string_view bytes) override {
    contents += bytes;
    return {};
  }
  std::string contents;
};

// The process's working directory moved for as long as it lives.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
  ~WorkingDirectory() { fs::current_path(previous_); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path previous_;
};

class TreeHostWin32Test : public test_support::ScratchDirTest {
 protected:
  void SetUp() override { top_ = std::move(host_.OpenTop(dir_).value()); }

  // The entry of the top's listing named name.
  ListedEntry listed(const std::string& name) {
    const auto entries = host_.List(*top_);
    EXPECT_TRUE(entries) << entries.error().Message();
    for (const ListedEntry& entry : entries.value_or(std::vector<ListedEntry>())) {
      if (entry.name == name) return entry;
    }
    ADD_FAILURE() << name << " is not listed";
    return ListedEntry::Named(name);
  }

  TreeHost& host_ = HostTree();
  std::unique_ptr<TreeHost::Directory> top_;
};

// "c:leak.txt" is what the working directory of drive C calls leak.txt, read as a path; wine lists such a
// name as made on Linux, and the walk must read that file, not the working directory's.
TEST_F(TreeHostWin32Test, ReachesAListedNameAsOneElement) {
  const fs::path exact = test_support::ExactlyNamed(dir_);
  if (exact.empty()) GTEST_SKIP() << "only wine lists a name with a drive in it";
  std::wstring drive = dir_.root_name().native();
  ASSERT_EQ(drive.size(), 2U);
  drive[0] = static_cast<wchar_t>(std::towlower(drive[0]));
  const std::string name = PathText(fs::path(drive)) + "leak.txt";
  // Joined as text: the path library would take the name's drive for the path's.
  test_support::WriteExactly(fs::path(exact.native() + L"\\" + PathFromText(name).native()), "its own");
  writeFile("cwd/leak.txt", "the working directory's");
  const WorkingDirectory cwd(pathTo("cwd"));

  const ListedEntry entry = listed(name);
  EXPECT_EQ(host_.PathOf(*top_, entry), fs::path(dir_.native() + L"\\" + PathFromText(name).native()));
  ContentsSink sink;
  Walker walker(host_, {});
  ASSERT_TRUE(walker.ReadFile(*top_, entry, name, sink));
  EXPECT_EQ(sink.contents, "its own");
}

// The walk compares a file's status before and after reading it: the second must be the file's as it is.
TEST_F(TreeHostWin32Test, ReadsAFilesStatusAsItIsNow) {
  writeFile("grows", "12345");
  EntryStatus before;
  const auto file = host_.OpenFile(*top_, listed("grows"), before);
  ASSERT_TRUE(file) << file.error().Message();
  EXPECT_EQ(before.kind, FileKind::kRegular);
  EXPECT_EQ(before.size, 5U);
  ::Sleep(20);
  std::ofstream(pathTo("grows"), std::ios::app) << "67890";
  const auto after = host_.Status(**file);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->size, 10U);
  EXPECT_NE(after->modified, before.modified);
}

TEST_F(TreeHostWin32Test, TellsFilesApartByWhichFileTheyAre) {
  writeFile("a", "x");
  writeFile("b", "x");
  const auto byPath = host_.IdentityOf(pathTo("a"));
  ASSERT_TRUE(byPath);
  EXPECT_EQ(host_.IdentityOf(*top_, listed("a")), byPath);
  EXPECT_NE(host_.IdentityOf(*top_, listed("b")), byPath);
  EXPECT_EQ(host_.IdentityOf(pathTo("missing")), std::nullopt);

  EXPECT_TRUE(host_.MayBeSameName("Config", "CONFIG"));
  EXPECT_TRUE(host_.MayBeSameName("\u00c9t\u00e9", "\u00e9T\u00c9"));
  EXPECT_FALSE(host_.MayBeSameName("config", "config2"));
}

TEST_F(TreeHostWin32Test, RefusesWhatIsNotOfTheKindAskedFor) {
  writeFile("file", "x");
  makeDir("dir");
  const std::string text = PathText(dir_);

  const auto fileTop = host_.OpenTop(pathTo("file"));
  ASSERT_FALSE(fileTop);
  EXPECT_EQ(fileTop.error().Message(), "open " + text + "\\file: not a directory");
  const auto missingTop = host_.OpenTop(pathTo("missing"));
  ASSERT_FALSE(missingTop);
  EXPECT_EQ(missingTop.error().Message(), "lstat " + text + "\\missing: no such file or directory");

  EntryStatus status;
  const auto fileAsDirectory = host_.OpenDirectory(*top_, listed("file"), status);
  ASSERT_FALSE(fileAsDirectory);
  EXPECT_EQ(fileAsDirectory.error().Message(), "open " + text + "\\file: not a directory");
  const auto directoryAsFile = host_.OpenFile(*top_, listed("dir"), status);
  ASSERT_FALSE(directoryAsFile);
  EXPECT_EQ(directoryAsFile.error().Message(), text + "\\dir is a directory");
  const auto missing = host_.Status(*top_, ListedEntry::Named("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Kind(), util::ErrorKind::kNotFound);
}

// While a directory is walked, the path its entries are reached by cannot come to lead elsewhere.
TEST_F(TreeHostWin32Test, HoldsADirectoryWhileItIsWalked) {
  makeDir("sub");
  const std::wstring sub = pathTo("sub").native();
  const std::wstring moved = pathTo("moved").native();
  EntryStatus status;
  auto held = host_.OpenDirectory(*top_, listed("sub"), status);
  ASSERT_TRUE(held) << held.error().Message();
  EXPECT_FALSE(::MoveFileW(sub.c_str(), moved.c_str()));
  EXPECT_EQ(::GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
  held->reset();
  EXPECT_TRUE(::MoveFileW(sub.c_str(), moved.c_str()));
}

// A junction and a symbolic link are listed, read and refused as links, whatever they lead to.
TEST_F(TreeHostWin32Test, NeverOpensALinkAsWhatItLeadsTo) {
  const fs::path outside = writeFile("outside/file", "not the project's").parent_path();
  makeDir("project");
  const bool joined = test_support::MakeJunction(pathTo("project/junction"), outside);
  ::CreateSymbolicLinkW(pathTo("project/link").c_str(), (outside / "file").c_str(),
                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  const bool linked = test_support::IsLink(pathTo("project/link"));
  if (!joined && !linked) GTEST_SKIP() << "neither junctions nor symbolic links can be made here";
  const auto project = host_.OpenTop(pathTo("project"));
  ASSERT_TRUE(project);
  const auto entries = host_.List(**project);
  ASSERT_TRUE(entries);
  for (const ListedEntry& entry : *entries) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.kind, FileKind::kSymlink);
    const auto status = host_.Status(**project, entry);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->kind, FileKind::kSymlink);
    const fs::path target = entry.name == "link" ? outside / "file" : outside;
    EXPECT_EQ(host_.ReadLink(**project, entry), CleanPathText(PathText(target), '/'));
    EntryStatus ignored;
    EXPECT_FALSE(host_.OpenFile(**project, entry, ignored));
    EXPECT_FALSE(host_.OpenDirectory(**project, entry, ignored));
  }
}

}  // namespace
}  // namespace vardoutil
