// The Windows file-system layer: UTF-8 text to UTF-16 paths and back, the "\\?\" form past the length
// limit, symbolic links made on extraction, and a tree removal that never enters a directory link.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/extracting.h"
#include "testing/files.h"
#include "testing/links_win32.h"
#include "testing/scratch_dir.h"
#include "testing/tar_building.h"
#include "vardoutil/fs/directory.h"
#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/open_file.h"
#include "vardoutil/fs/path_status.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/read_file.h"
#include "vardoutil/fs/remove_tree.h"
#include "vardoutil/fs/status.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

TEST(PathTextWin32, ConvertsBetweenUtf8AndUtf16) {
  struct Case {
    const char* name;
    std::wstring wide;
    std::string text;
  } const cases[] = {
      {"ASCII", L"dir\\file.txt", "dir\\file.txt"},
      {"Chinese", L"\u9879\u76ee", "\xe9\xa1\xb9\xe7\x9b\xae"},
      {"beyond the BMP", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xf0\x9f\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PathText(fs::path(c.wide)), c.text);
    EXPECT_EQ(PathFromText(c.text).native(), c.wide);
  }
}

TEST(PathTextWin32, ReplacesWhatHasNoCounterpart) {
  EXPECT_EQ(PathText(fs::path(std::wstring{L'a', wchar_t(0xD800), L'b'})), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(PathText(fs::path(std::wstring{wchar_t(0xDC00), wchar_t(0xD800)})), "\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(PathFromText("\xff" "a").native(), (std::wstring{wchar_t(0xFFFD), L'a'}));
}

TEST(LongPathWin32, PrefixesOnlyLongAbsolutePaths) {
  const std::wstring name(250, L'a');
  struct Case {
    const char* name;
    std::wstring path;
    std::wstring want;
  } const cases[] = {
      {"short absolute", L"C:\\dir\\file", L"C:\\dir\\file"},
      {"long relative", name + L"\\file", name + L"\\file"},
      {"long absolute, cleaned", L"C:/" + name + L"/./x/../file/", L"\\\\?\\C:\\" + name + L"\\file"},
      {"long share", L"\\\\server\\share\\" + name, L"\\\\?\\UNC\\server\\share\\" + name},
      {"already prefixed", L"\\\\?\\C:\\" + name, L"\\\\?\\C:\\" + name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LongPath(fs::path(c.path)), c.want);
  }
}

class FsWin32Test : public ::testing::Test {
 protected:
  test_support::ScratchDir scratch_;
};

TEST_F(FsWin32Test, WorksPastTheLengthLimit) {
  const std::string segment(60, 'd');
  fs::path dir = scratch_.Path();
  for (int level = 0; level < 5; ++level) {
    dir /= segment;
    ASSERT_TRUE(MakeDir(dir, fs::perms::all));
  }
  ASSERT_GT(dir.native().size(), 300u);
  const fs::path file = dir / PathFromText("\xe6\x96\x87\xe4\xbb\xb6");
  {
    auto out = OpenFile(file, "wb");
    ASSERT_TRUE(out) << out.error().Message();
    ASSERT_EQ(std::fwrite("data", 1, 4, out->get()), 4u);
  }
  EXPECT_TRUE(IsFileExist(file));
  EXPECT_EQ(ReadWholeFile(file).value_or("unreadable"), "data");
  EXPECT_EQ(ListDirectory(dir).value_or(std::vector<std::string>{}),
            (std::vector<std::string>{"\xe6\x96\x87\xe4\xbb\xb6"}));
  const auto status = LstatPath(file);
  ASSERT_TRUE(status) << status.error().Message();
  EXPECT_EQ(status->size, 4u);
  EXPECT_EQ(EntryTypeOf(dir, FollowLinks::kYes).value_or(EntryType::kOther), EntryType::kDirectory);

  const fs::path top = scratch_.Path() / segment;
  EXPECT_TRUE(RemoveTree(top));
  EXPECT_FALSE(IsFileExist(top));
}

// A directory link and a junction go as themselves; what they lead to stays.
TEST_F(FsWin32Test, RemoveTreeLeavesWhatADirectoryLinkLeadsTo) {
  const fs::path outside = scratch_.Path() / "outside";
  const fs::path target = scratch_.Path() / "target";
  fs::create_directories(outside);
  fs::create_directories(target);
  test_support::WriteFile(outside / "keep", "mine");
  test_support::WriteFile(target / "inside", "");
  const fs::path link = target / "dir-link";
  ::CreateSymbolicLinkW(link.c_str(), outside.c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  // Links need the privilege or developer mode, and some systems only pretend to make them.
  const bool linked = test_support::IsLink(link);
  const bool joined = test_support::MakeJunction(target / "junction", outside);
  if (!linked && !joined) GTEST_SKIP() << "neither directory links nor junctions can be made here";
  EXPECT_TRUE(RemoveTree(target));
  EXPECT_FALSE(IsFileExist(target));
  EXPECT_EQ(test_support::ReadFile(outside / "keep"), "mine");
}

// A link entry becomes a link of the kind its target is, or the extraction fails naming the entry's path.
TEST_F(FsWin32Test, ExtractsSymbolicLinksOrSaysWhyNot) {
  using namespace test_support;
  const std::string archive = TarBuilder()
                                  .Add(Dir("d"))
                                  .Add(File("d/f", "x"))
                                  .Add(Symlink("dir-link", "d"))
                                  .Add(Symlink("file-link", "d/f"))
                                  .Finish();
  const fs::path out = scratch_.Path() / "out";
  const auto extracted = ExtractBytes(archive, out);
  if (!extracted) {
    EXPECT_TRUE(extracted.error().Message().starts_with("symlink d " + PathText(out / "dir-link") + ": "))
        << extracted.error().Message();
    return;
  }
  if (!test_support::IsLink(out / "dir-link")) GTEST_SKIP() << "this system reports links made that are not there";
  const DWORD dirLink = ::GetFileAttributesW((out / "dir-link").c_str());
  const DWORD fileLink = ::GetFileAttributesW((out / "file-link").c_str());
  ASSERT_NE(dirLink, INVALID_FILE_ATTRIBUTES);
  ASSERT_NE(fileLink, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(dirLink & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY),
            DWORD{FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY});
  EXPECT_EQ(fileLink & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY), DWORD{FILE_ATTRIBUTE_REPARSE_POINT});
  EXPECT_EQ(ReadWholeFile(out / "file-link").value_or("unreadable"), "x");
  EXPECT_EQ(ReadWholeFile(out / "dir-link" / "f").value_or("unreadable"), "x");
}

}  // namespace
}  // namespace vardoutil
