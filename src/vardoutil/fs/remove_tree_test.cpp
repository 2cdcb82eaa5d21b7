// RemoveTree: every kind of entry, links never followed, closed permissions, any depth under a tight
// descriptor limit, and a writer still adding entries while the tree goes.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "testing/scratch_dir.h"
#include "vardoutil/fs/remove_tree.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

class RemoveTreeTest : public test_support::ScratchDirTest {
 protected:
  bool gone(const fs::path& path) const {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::not_found;
  }
};

TEST_F(RemoveTreeTest, RemovesEntriesOfEveryKind) {
  struct Case {
    const char* name;
    std::vector<test_support::Node> tree;
  } const cases[] = {
      {"missing", {}},
      {"empty directory", {{"target/", ""}}},
      {"file", {{"target", "content"}}},
      {"tree", {{"target/a/b/c/file", "1"}, {"target/a/b/d/", ""}, {"target/a/e", "2"}, {"target/f", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const test_support::Node& node : c.tree) writeTree({node});
    EXPECT_TRUE(RemoveTree(dir_ / "target"));
    EXPECT_TRUE(gone(dir_ / "target"));
  }
}

// Windows keeps a read-only file from being deleted.
TEST_F(RemoveTreeTest, RemovesReadOnlyFiles) {
  writeTree({{"target/sub/file", "x"}, {"target/top", "y"}});
  fs::permissions(dir_ / "target/sub/file", fs::perms::owner_read);
  fs::permissions(dir_ / "target/top", fs::perms::owner_read);
  EXPECT_TRUE(RemoveTree(dir_ / "target"));
  EXPECT_TRUE(gone(dir_ / "target"));
}

#ifndef _WIN32
// Links need privileges on Windows.
TEST_F(RemoveTreeTest, RemovesLinksNotWhatTheyPointTo) {
  writeTree({{"outside/keep", "mine"}, {"target/inside", ""}});
  fs::create_directory_symlink(dir_ / "outside", dir_ / "target/dir-link");
  fs::create_symlink(dir_ / "outside/keep", dir_ / "target/file-link");
  fs::create_directory_symlink(dir_ / "outside", dir_ / "root-link");

  EXPECT_TRUE(RemoveTree(dir_ / "target"));
  EXPECT_TRUE(RemoveTree(dir_ / "root-link"));
  EXPECT_TRUE(gone(dir_ / "target"));
  EXPECT_TRUE(gone(dir_ / "root-link"));
  EXPECT_EQ(test_support::ReadFile(dir_ / "outside/keep"), "mine");
}

TEST_F(RemoveTreeTest, RemovesDirectoriesThatKeepTheirOwnerOut) {
  writeTree({{"target/closed/file", ""}, {"target/read-only/file", ""}, {"target/no-search/sub/file", ""}});
  fs::permissions(dir_ / "target/closed", fs::perms::none);
  fs::permissions(dir_ / "target/read-only", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(dir_ / "target/no-search", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(dir_ / "target", fs::perms::owner_read | fs::perms::owner_exec);

  EXPECT_TRUE(RemoveTree(dir_ / "target"));
  EXPECT_TRUE(gone(dir_ / "target"));
}

TEST_F(RemoveTreeTest, ReportsWhatItCannotRemove) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits do not bind the superuser";
  writeTree({{"locked/target/file", ""}});
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const auto removed = RemoveTree(dir_ / "locked/target");
  fs::permissions(dir_ / "locked", fs::perms::owner_all);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().Message(), "remove " + (dir_ / "locked/target").string() + ": permission denied");
}

// A chain of directories deeper than any descriptor limit, each holding a file; made level by level
// with one descriptor at a time.
void makeChain(const fs::path& root, int depth) {
  ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < depth && fd >= 0; ++level) {
    ::close(::openat(fd, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = child;
  }
  ASSERT_GE(fd, 0);
  ::close(fd);
}

TEST_F(RemoveTreeTest, RemovesAnyDepthUnderATightDescriptorLimit) {
  makeChain(dir_ / "target", 300);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  const auto removed = RemoveTree(dir_ / "target");
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(removed) << removed.error().Message();
  EXPECT_TRUE(gone(dir_ / "target"));
}
#endif

// Without a way to stop other threads first, a copy may still be adding to the tree while it goes; like
// the real one, this writer stops at its first failure, when the directory it fills is gone.
TEST_F(RemoveTreeTest, OutlastsACopyStillAtWork) {
  const fs::path root = dir_ / "target";
  writeTree({{"target/", ""}});
  std::atomic<bool> started = false;
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      const fs::path dir = root / std::to_string(i / 10);
      std::error_code error;
      if (i % 10 == 0 && !fs::create_directory(dir, error)) return;
      std::ofstream file(dir / std::to_string(i));
      if (!(file << i)) return;
      started = true;
    }
  });
  while (!started) std::this_thread::yield();

  const auto removed = RemoveTree(root);
  const bool goneAtOnce = gone(root);
  writer.join();
  EXPECT_TRUE(removed) << removed.error().Message();
  EXPECT_TRUE(goneAtOnce);
  EXPECT_TRUE(gone(root));
}

}  // namespace
}  // namespace vardoutil
