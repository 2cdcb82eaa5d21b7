// Tests of lexical path cleaning, for host paths and for "/"-separated archive names.
#include "vardoutil/fs/path_text.h"

#include <gtest/gtest.h>

namespace vardoutil {
namespace {

// Checks cleaning with tables of input and wanted text: archive names joined with "/", host paths,
// and Windows volumes, the last only where the host separator is a backslash. A final test goes
// through CleanPath, which cleans a path object's native text.
TEST(CleanPath, CollapsesArchiveNamesLexically) {
  struct Case {
    std::string input;
    std::string want;
  } const cases[] = {
      {"a/b", "a/b"},   {"a//b/", "a/b"},   {"./a/../b", "b"}, {"", "."},           {"./", "."},
      {"a/..", "."},    {"../x", "../x"},   {"a/../../x", "../x"}, {"../../x/..", "../.."},
      {"/etc/x", "/etc/x"}, {"/../x", "/x"}, {"a/.../b", "a/.../b"}, {"/", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(CleanPathText(c.input, '/'), c.want);
  }
}

TEST(CleanPath, JoinsHostPathsWithTheHostSeparator) {
  // Building the rows from the host's separator lets one table serve every host; the last row
  // writes "/" itself, since that separates everywhere.
  const std::string s(1, kHostSeparator);
  struct Case {
    std::string path;
    std::string want;
  } const cases[] = {
      {"", "."},
      {"a" + s + s + "b" + s, "a" + s + "b"},
      {"." + s + "a" + s + "." + s + "b", "a" + s + "b"},
      {"a" + s + ".." + s + ".." + s + "b", ".." + s + "b"},
      {s + ".." + s + "a", s + "a"},
      {"a" + s + "b" + s + "..", "a"},
      {"a/b", "a" + s + "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CleanPathText(c.path), c.want);
  }
}

// The rows show where the volume ends, because ".." cannot climb into it. In "c:x\..\.." the first
// ".." removes x and the second stays, as nothing roots the path, while "C:\a\..\..\b" is rooted
// and drops the extra one. "UNCLE" is not "UNC" followed by a separator, so it is taken as a
// device name and not as a share.
TEST(CleanPath, KeepsAWindowsVolumeInFront) {
  if (kHostSeparator != '\\') GTEST_SKIP() << "drives and shares are Windows paths";
  struct Case {
    std::string path;
    std::string want;
  } const cases[] = {
      {"C:", "C:."},
      {"C:/", "C:\\"},
      {"C:\\a\\..\\..\\b", "C:\\b"},
      {"c:x\\..\\..", "c:.."},
      {"\\\\server\\share\\a\\..\\..", "\\\\server\\share\\"},
      {"//server/share/x", "\\\\server\\share\\x"},
      {"\\\\localhost\\C$\\projects\\..\\myapp", "\\\\localhost\\C$\\myapp"},
      {"\\\\?\\C:\\projects\\.\\myapp\\", "\\\\?\\C:\\projects\\myapp"},
      {"\\\\?\\C:\\..\\..", "\\\\?\\C:\\"},
      {"\\\\?\\C:", "\\\\?\\C:"},
      {"\\\\?\\UNC\\server\\share\\a\\..\\..\\b", "\\\\?\\UNC\\server\\share\\b"},
      {"\\\\?\\unc\\server\\share", "\\\\?\\unc\\server\\share"},
      {"\\\\?\\UNCLE\\x\\..", "\\\\?\\UNCLE\\"},
      {"\\\\?\\Volume{1}\\x\\..\\y", "\\\\?\\Volume{1}\\y"},
      {"\\\\.\\C:\\a\\..\\..\\b", "\\\\.\\C:\\b"},
      {"\\\\.\\UNC\\server\\share\\..", "\\\\.\\UNC\\server\\share\\"},
      {"//?/C:/x", "\\\\?\\C:\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CleanPathText(c.path), c.want);
  }
}

TEST(CleanPath, CleansAPathObjectAsItsText) {
  const std::filesystem::path dir = PathFromText("dir");
  // The empty last element adds a trailing separator. Path comparison goes element by element and
  // would tell "dir/b/" from "dir/b", so this also checks that the separator goes.
  EXPECT_EQ(CleanPath(dir / "a" / ".." / "b" / ""), dir / "b");
}

}  // namespace
}  // namespace vardoutil
