// Temporary names beside a target: the full name where it fits, otherwise no longer than the target's own
// name and still beginning like it, cut between characters; and the file itself for a target whose name
// leaves no room for the usual suffix.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/commands.h"
#include "testing/scratch_dir.h"
#include "vardoutil/cleanup/temp_beside.h"
#include "vardoutil/fs/directory.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// A package name of length bytes: "aaa…a.ozb".
std::string packageName(std::size_t length) { return std::string(length - 4, 'a') + ".ozb"; }

TEST(TempNameBeside, FitsWhereverTheTargetFits) {
  const struct Case {
    const char* what;
    std::size_t nameLength;
    std::uint64_t number;
    std::size_t limit;
    std::size_t kept;  // of the target's name, before the suffix
  } cases[] = {
      {"short name", 8, 123, 255, 8},
      {"full name exactly at the limit", 241, 123456789, 255, 241},
      {"one over: as long as the target", 242, 123456789, 255, 228},
      {"target at the limit", 255, 123456789, 255, 241},
      {"a shorter number keeps more", 255, 7, 255, 249},
      {"a shorter number fits whole", 249, 7, 255, 249},
      {"a file system with shorter names", 143, 123456789, 143, 129},
      {"target that fits nowhere: unchanged", 256, 123456789, 255, 256},
      {"no room for any of the name: unchanged", 14, 123456789, 20, 14},
  };
  const fs::path dir = PathFromText("out/dir");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = packageName(c.nameLength);
    const std::string want = name.substr(0, c.kept) + "." + std::to_string(c.number) + ".tmp";
    EXPECT_EQ(PathText(TempNameBeside(dir / PathFromText(name), c.number, c.limit)),
              PathText(dir / PathFromText(want)));
  }
}

// U+1F600 is four UTF-8 bytes and a UTF-16 surrogate pair: with an eight-digit number the cut falls inside
// one, whose units all go.
TEST(TempNameBeside, CutsBetweenCharacters) {
  std::string name = "a";
  for (int i = 0; i < 60; ++i) name += "\xF0\x9F\x98\x80";
  name += ".ozb";
  const fs::path target = PathFromText(name);
  const fs::path temp = TempNameBeside(target, 12345678, target.native().size());
  const int kept = test_support::kWindows ? 55 : 57;
  std::string want = "a";
  for (int i = 0; i < kept; ++i) want += "\xF0\x9F\x98\x80";
  EXPECT_EQ(PathText(temp), want + ".12345678.tmp");
  EXPECT_LE(temp.native().size(), target.native().size());
}

TEST(CreateTempBeside, MakesATemporaryFileForTheLongestNameThatFits) {
  test_support::ScratchDir dir;
  const std::string name = packageName(NameLimitIn(dir.Path()) - 1);
  {
    auto temp = CreateTempBeside(dir.Path() / PathFromText(name));
    ASSERT_TRUE(temp) << temp.error().Message();
    ASSERT_TRUE(temp->Owns());
    const auto names = ListDirectory(dir.Path());
    ASSERT_TRUE(names) << names.error().Message();
    ASSERT_EQ(names->size(), 1u);
    const std::string& made = names->front();
    EXPECT_EQ(made.size(), name.size());
    EXPECT_TRUE(made.starts_with(name.substr(0, 200))) << made;
    EXPECT_TRUE(made.ends_with(".tmp")) << made;
  }
  const auto names = ListDirectory(dir.Path());
  ASSERT_TRUE(names) << names.error().Message();
  EXPECT_TRUE(names->empty());
}

}  // namespace
}  // namespace vardoutil
