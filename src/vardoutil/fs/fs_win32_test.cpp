// The Windows file-system layer: UTF-8 text to UTF-16 paths and back, absolute paths of every form, the
// "\\?\" form every call takes (past the length limit, names the system would read as devices), symbolic
// links made on extraction, and a tree removal that never enters a directory link.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/extracting.h"
#include "testing/files.h"
#include "testing/links_win32.h"
#include "testing/scratch_dir.h"
#include "testing/tar_building.h"
#include "vardoutil/fs/absolute_path.h"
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

// Cleaning works on the path's own text: a name that no UTF-8 spells, as a listing may give it, reaches
// the system as it was.
TEST(PathTextWin32, CleansNamesThatNoUtf8Spells) {
  const fs::path odd(std::wstring{L'a', wchar_t(0xD800)});
  EXPECT_EQ(CleanPath(fs::path(L"dir") / L"." / odd / L""), fs::path(L"dir") / odd);
  EXPECT_EQ(LongPath(fs::path(L"C:\\dir") / odd), L"\\\\?\\C:\\dir\\" + odd.native());
}

// A path as given and what it must become.
struct PathCase {
  const char* name;
  std::wstring path;
  std::wstring want;
};

// The working directory, which the system resolves relative, rooted and drive-relative paths against.
std::wstring workingDirectory() {
  std::wstring dir(::GetCurrentDirectoryW(0, nullptr), L'\0');
  dir.resize(::GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data()));
  return dir;
}

TEST(LongPathWin32, PutsEveryPathInTheVerbatimForm) {
  const std::wstring name(250, L'a');
  const std::wstring cwd = workingDirectory();
  const std::wstring drive = cwd.substr(0, 2);
  const PathCase cases[] = {
      {"drive-absolute", L"C:\\dir\\file", L"\\\\?\\C:\\dir\\file"},
      {"cleaned", L"C:/dir/./x/../file/", L"\\\\?\\C:\\dir\\file"},
      {"long", L"C:\\" + name, L"\\\\?\\C:\\" + name},
      {"names the system would read as devices or trim",
       L"C:\\d\\NUL.txt\\aux.txt\\trail \\dots..", L"\\\\?\\C:\\d\\NUL.txt\\aux.txt\\trail \\dots.."},
      {"share", L"\\\\server\\share\\x\\..\\..\\y", L"\\\\?\\UNC\\server\\share\\y"},
      {"verbatim", L"\\\\?\\C:\\x\\..\\y", L"\\\\?\\C:\\y"},
      {"verbatim share", L"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
      {"device", L"\\\\.\\C:\\x\\.\\y", L"\\\\?\\C:\\x\\y"},
      {"device share", L"\\\\.\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
      {"relative", L"x\\trail ", L"\\\\?\\" + cwd + L"\\x\\trail "},
      {"relative, climbing", L"..\\x", L"\\\\?\\" + fs::path(cwd).parent_path().native() + L"\\x"},
      {"rooted", L"\\x\\y", L"\\\\?\\" + drive + L"\\x\\y"},
      {"drive-relative", drive + L"x", L"\\\\?\\" + cwd + L"\\x"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LongPath(fs::path(c.path)), c.want);
  }
}

// The project directory as the user names it: what Windows means by each form, its prefix kept whole.
TEST(AbsolutePathWin32, KeepsThePrefixOfEveryForm) {
  const std::wstring cwd = workingDirectory();
  const std::wstring drive = cwd.substr(0, 2);
  const PathCase cases[] = {
      {"drive-absolute", L"C:\\projects\\..\\myapp\\", L"C:\\myapp"},
      {"drive-relative", drive + L"myapp", cwd + L"\\myapp"},
      {"rooted", L"\\projects\\myapp", drive + L"\\projects\\myapp"},
      {"relative", L"projects/./myapp", cwd + L"\\projects\\myapp"},
      {"share", L"\\\\localhost\\C$\\projects\\myapp", L"\\\\localhost\\C$\\projects\\myapp"},
      {"verbatim", L"\\\\?\\C:\\projects\\myapp", L"\\\\?\\C:\\projects\\myapp"},
      {"verbatim share", L"\\\\?\\UNC\\localhost\\C$\\p\\..\\myapp", L"\\\\?\\UNC\\localhost\\C$\\myapp"},
      {"device", L"\\\\.\\C:\\projects\\myapp", L"\\\\.\\C:\\projects\\myapp"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto absolute = AbsolutePath(fs::path(c.path));
    ASSERT_TRUE(absolute) << absolute.error().Message();
    EXPECT_EQ(absolute->native(), c.want);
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

// Names that the plain road reads as devices (NUL, AUX) or trims (a trailing space or dot) are files like
// any other here: made, read, stated, listed and removed.
TEST_F(FsWin32Test, ReachesNamesThePlainRoadCannot) {
  const std::vector<std::string> names = {"NUL.txt", "aux.txt", "dots..", "trail "};
  const fs::path dir = scratch_.Path() / "names";
  ASSERT_TRUE(MakeDir(dir, fs::perms::all));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path file = dir / PathFromText(name);
    {
      auto out = OpenFile(file, "wb");
      ASSERT_TRUE(out) << out.error().Message();
      ASSERT_EQ(std::fwrite(name.data(), 1, name.size(), out->get()), name.size());
    }
    EXPECT_EQ(ReadWholeFile(file).value_or("unreadable"), name);
    const auto status = LstatPath(file);
    ASSERT_TRUE(status) << status.error().Message();
    EXPECT_EQ(status->kind, FileKind::kRegular);
    EXPECT_EQ(status->size, name.size());
  }
  EXPECT_EQ(ListDirectory(dir).value_or(std::vector<std::string>{}), names);
  EXPECT_TRUE(RemoveTree(dir));
  EXPECT_FALSE(IsFileExist(dir));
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
