// RemoveOnExit: an entry it made goes on every road out unless kept; a name that was taken, a failed
// making or a failed finish never costs anyone an entry that was there before.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "testing/scratch_dir.h"
#include "vardoutil/cleanup/remove_on_exit.h"
#include "vardoutil/fs/create_new.h"
#include "vardoutil/fs/put_in_place.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// Each test works inside its own dir_ and mostly watches one thing: whether a path still exists
// after the scope holding its owner has closed.
class RemoveOnExitTest : public test_support::ScratchDirTest {
 protected:
  // A path that is already taken gives a successful result that owns nothing, so a test that needs
  // the directory to be new has to check Owns() as well.
  util::Result<RemoveOnExit> makeDir(const fs::path& path) {
    return RemoveOnExit::Make(path, [&] { return CreatePrivateDir(path); });
  }
};

TEST_F(RemoveOnExitTest, RemovesWhatItMadeWhenTheOwnerEnds) {
  const fs::path path = dir_ / "made";
  {
    auto made = makeDir(path);
    ASSERT_TRUE(made && made->Owns());
    // With a file in a subdirectory, the removal has to take a whole tree and not just an empty
    // directory.
    test_support::WriteTree(path, {{"sub/file", "x"}});
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(RemoveOnExitTest, KeepsWhatIsFinished) {
  const fs::path path = dir_ / "made";
  const fs::path finished = dir_ / "finished";
  {
    auto made = makeDir(path);
    ASSERT_TRUE(made);
    // The rename runs inside Keep, so by the end of the scope the directory lives under finished,
    // and it must survive there.
    ASSERT_TRUE(made->Keep([&]() -> util::Result<> { return RenameReplacing(path, finished); }));
    EXPECT_FALSE(made->Owns());
  }
  EXPECT_TRUE(fs::is_directory(finished));
}

TEST_F(RemoveOnExitTest, AFailedFinishLeavesTheEntryOwned) {
  const fs::path path = dir_ / "made";
  {
    auto made = makeDir(path);
    ASSERT_TRUE(made);
    // This finish touches nothing, so the directory is still at path for the owner to remove at
    // the closing brace.
    const auto kept = made->Keep([]() -> util::Result<> { return util::Fail("rename failed"); });
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().Message(), "rename failed");
    EXPECT_TRUE(made->Owns());
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(RemoveOnExitTest, NeverTouchesAnEntryItDidNotMake) {
  writeTree({{"taken/mine", "keep"}});
  {
    auto taken = makeDir(dir_ / "taken");
    ASSERT_TRUE(taken);
    EXPECT_FALSE(taken->Owns());
    // Here make fails instead of reporting a taken name, so the error comes back and there is no
    // owner; the directory must stay untouched in this case too.
    const auto failed = RemoveOnExit::Make(dir_ / "taken", []() -> util::Result<bool> { return util::Fail("no"); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().Message(), "no");
  }
  EXPECT_EQ(test_support::ReadFile(dir_ / "taken/mine"), "keep");
}

TEST_F(RemoveOnExitTest, OwnershipMovesWithTheObject) {
  const fs::path first = dir_ / "first";
  const fs::path second = dir_ / "second";
  auto made = makeDir(first);
  ASSERT_TRUE(made);
  RemoveOnExit owner;
  {
    RemoveOnExit moved = std::move(*made);
    owner = std::move(moved);
  }  // neither moved-from object removes anything
  EXPECT_FALSE(made->Owns());
  EXPECT_TRUE(owner.Owns());
  EXPECT_TRUE(fs::exists(first));

  auto other = makeDir(second);
  ASSERT_TRUE(other);
  owner = std::move(*other);  // the first entry goes as its owner takes the second
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second));
  ASSERT_TRUE(owner.Remove());
  EXPECT_FALSE(fs::exists(second));
  EXPECT_FALSE(owner.Owns());
}

}  // namespace
}  // namespace vardoutil
