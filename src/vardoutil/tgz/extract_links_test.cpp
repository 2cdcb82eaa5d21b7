// Tests of symbolic links in archives: stored as given, written through only while they stay inside.
#include <gtest/gtest.h>

#include "testing/extracting.h"
#include "testing/scratch_dir.h"
#include "testing/tar_building.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/tgz/extract.h"
#include "vardoutil/tgz/extract_paths.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;
using test_support::Dir;
using test_support::ExtractBytes;
using test_support::File;
using test_support::HardLink;
using test_support::ListTree;
using test_support::Symlink;
using test_support::TarBuilder;

using Lines = std::vector<std::string>;

class ExtractLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::CanCreateSymlinks(scratch_.Path())) GTEST_SKIP() << "no symbolic links here";
    out_ = scratch_.Path() / "out";
    test_support::WriteFile(scratch_.Path() / "secret", "s");
  }
  test_support::ScratchDir scratch_;
  fs::path out_;
};

TEST_F(ExtractLinks, StoresTargetsAsGivenAndReplacesWhatIsThere) {
  const std::string archive = TarBuilder()
                                  .Add(File("lib/x.so", "old file"))
                                  .Add(Symlink("lib/x.so", "/usr/lib/x.so"))
                                  .Add(Symlink("up", "../../anywhere"))
                                  .Add(Dir("real"))
                                  .Add(Symlink("inside", "real"))
                                  .Add(File("inside/through", "ok"))
                                  .Add(Symlink("chain", "inside"))
                                  .Add(File("chain/again", "ok2"))
                                  .Add(HardLink("hard", "chain/again"))
                                  .Finish();
  const auto result = ExtractBytes(archive, out_);
  ASSERT_TRUE(result) << result.error().Message();
  EXPECT_EQ(ListTree(out_), (Lines{"d lib", "d real", "f hard=ok2", "f real/again=ok2", "f real/through=ok",
                                   "l chain -> inside", "l inside -> real", "l lib/x.so -> /usr/lib/x.so",
                                   "l up -> ../../anywhere"}));
}

TEST_F(ExtractLinks, RefusesWritingThroughLinksThatLeadOut) {
  const std::string outside = PathText(scratch_.Path());
  struct Case {
    const char* name;
    std::string archive;
    std::string want;
  } const cases[] = {
      {"absolute link then below it",
       TarBuilder().Add(Symlink("lib/x.so", "/usr/lib/x.so")).Add(File("lib/x.so/y", "bad")).Finish(),
       R"(unsafe tar entry "lib/x.so/y": parent directory leads outside the destination)"},
      {"relative link out then a directory below it",
       TarBuilder().Add(Symlink("esc", "..")).Add(Dir("esc/made")).Finish(),
       R"(unsafe tar entry "esc/made": parent directory leads outside the destination)"},
      {"link onto an outside file then the file",
       TarBuilder().Add(Symlink("s", "../secret")).Add(File("s", "overwritten")).Finish(),
       R"(unsafe tar entry "s": existing symbolic link leads outside the destination)"},
      {"chain leading out",
       TarBuilder().Add(Dir("d")).Add(Symlink("d/up", "..")).Add(Symlink("two", "d/up/..")).Add(
           File("two/x", "bad")).Finish(),
       R"(unsafe tar entry "two/x": parent directory leads outside the destination)"},
      {"hard link through a link out",
       TarBuilder().Add(Symlink("esc", "..")).Add(HardLink("h", "esc/secret")).Finish(),
       R"(unsafe tar entry "h": link target "esc/secret" leads outside the destination)"},
      {"hard link to a link onto an outside file",
       TarBuilder().Add(Symlink("s", outside + "/secret")).Add(HardLink("h", "s")).Finish(),
       R"(unsafe tar entry "h": link target "s" leads outside the destination)"},
      {"link loop",
       TarBuilder().Add(Symlink("a", "b")).Add(Symlink("b", "a")).Add(File("a/x", "bad")).Finish(),
       "unsafe tar entry \"a/x\": resolve " + PathText(out_ / "a") + ": too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    const auto result = ExtractBytes(c.archive, out_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), c.want);
    EXPECT_EQ(test_support::ReadFile(scratch_.Path() / "secret"), "s");
    EXPECT_EQ(ListTree(scratch_.Path()).size(), ListTree(out_).size() + 2) << "something was made outside";
  }
}

TEST_F(ExtractLinks, DestinationReachedThroughALinkIsStillInside) {
  fs::create_directory(scratch_.Path() / "real-out");
  fs::create_directory_symlink("real-out", scratch_.Path() / "linked-out");
  const std::string archive = TarBuilder().Add(Symlink("self", ".")).Add(File("self/f", "x")).Finish();
  const auto result = ExtractBytes(archive, scratch_.Path() / "linked-out");
  ASSERT_TRUE(result) << result.error().Message();
  EXPECT_EQ(test_support::ReadFile(scratch_.Path() / "real-out" / "f"), "x");
}

}  // namespace
}  // namespace vardoutil
