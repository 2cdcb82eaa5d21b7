/*
 * Runs CopyDir on real trees under a temporary directory and compares the copy with its source:
 * contents, an empty directory, links and permission bits, then the wording of failures. The
 * fixture creates the staging directory alone, and each test writes the source it needs. The tests
 * of links and modes are skipped on Windows, where the failure test ends after its first case.
 */
#include "cmd/build/copy_dir.h"

#include <gtest/gtest.h>

#include "util/testing_tree.h"
#include "vardoutil/exclusive.h"

namespace cmd::build {
namespace {

namespace fs = std::filesystem;
using testing_tree::readFile;

class CopyDirTest : public testing_tree::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    source_ = dir_ / "project";
    staging_ = dir_ / "staging";
    fs::create_directories(staging_);
  }
  fs::path source_;
  fs::path staging_;
};

TEST_F(CopyDirTest, ReproducesTreeWithLinksAndModes) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX links, modes and error texts";
#endif
  testing_tree::writeTree(
      source_,
      {{".hidden", "h"}, {"app/server", "bin"}, {"app/empty/", ""}, {"cmd/main", "#!/bin/sh\n"}, {"ICON.PNG", "png"}});
  fs::create_symlink("app/server", source_ / "link-to-file");
  fs::create_directory_symlink("app", source_ / "link-to-dir");
  fs::create_symlink("/nonexistent/target", source_ / "dangling");
  fs::permissions(source_ / "ICON.PNG", fs::perms::owner_read | fs::perms::group_read);
  // Neither 0440 nor 0700 holds a bit that a umask of 022 clears, so the exact comparisons below
  // hold under it.
  fs::permissions(source_ / "cmd/main", fs::perms::owner_all);

  ASSERT_TRUE(CopyDir(source_, staging_));

  EXPECT_EQ(readFile(staging_ / ".hidden"), "h");
  EXPECT_EQ(readFile(staging_ / "app/server"), "bin");
  EXPECT_TRUE(fs::is_directory(staging_ / "app/empty"));
  EXPECT_EQ(fs::status(staging_ / "ICON.PNG").permissions(), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(fs::status(staging_ / "cmd/main").permissions(), fs::perms::owner_all);
  // Links keep their text and are not followed: the linked directory is not copied twice.
  for (const char* name : {"link-to-file", "link-to-dir", "dangling"}) {
    SCOPED_TRACE(name);
    // symlink_status looks at the link itself; status would follow it, see a file or directory for
    // the first two and find nothing for the dangling one.
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(staging_ / name)));
    EXPECT_EQ(fs::read_symlink(staging_ / name), fs::read_symlink(source_ / name));
  }
}

TEST_F(CopyDirTest, ReadOnlyDirectoryKeepsItsContentAndMode) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX links, modes and error texts";
#endif
  testing_tree::writeTree(source_, {{"locked/inner/file", "x"}});
  // These bits are 0550, without owner write: a directory given them before its children were
  // copied would refuse those children to an ordinary user.
  const auto read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec;
  fs::permissions(source_ / "locked/inner", read_only);
  fs::permissions(source_ / "locked", read_only);

  ASSERT_TRUE(CopyDir(source_, staging_));
  EXPECT_EQ(readFile(staging_ / "locked/inner/file"), "x");
  EXPECT_EQ(fs::status(staging_ / "locked").permissions(), read_only);
  EXPECT_EQ(fs::status(staging_ / "locked/inner").permissions(), read_only);

  // Removal has to cope with the same write-protected directories, since deleting an entry needs
  // write permission on its parent.
  vardoutil::RemoveTree(staging_);
  EXPECT_FALSE(fs::exists(fs::symlink_status(staging_)));
}

TEST_F(CopyDirTest, ReportsFailures) {
  const fs::path missing = dir_ / "missing";
  auto result = CopyDir(missing, staging_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "lstat " + missing.string() + ": no such file or directory");

#ifdef _WIN32
  return;  // the host words the next failure its own way
#endif
  // A file cannot be copied over the staging directory.
  testing_tree::writeTree(dir_, {{"plain", "x"}});
  // The source may be a plain file; the failure then comes from opening the destination, which is
  // the path the message names.
  result = CopyDir(dir_ / "plain", staging_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "open " + staging_.string() + ": is a directory");
}

}  // namespace
}  // namespace cmd::build
