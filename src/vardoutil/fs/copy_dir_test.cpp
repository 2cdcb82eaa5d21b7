// The project walk: what it copies (links, bits, holes, deep trees, whatever the umask), what it hands to
// its consumer and only visits, what it leaves out, what it counts, and how it fails.
#include "vardoutil/fs/copy_dir.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"
#include "vardoutil/fs/remove_tree.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>

#include "testing/pipes_and_devices.h"
#endif

namespace vardoutil {
namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;

// Routes every entry to the copy, or by the table; records what is handed over and the copied links.
class Recorder final : public CopyConsumer {
 public:
  Recorder() = default;
  explicit Recorder(std::map<std::string, EntryRoute> routes) : routes_(std::move(routes)), table_(true) {}

  EntryRoute Route(std::string_view path, FileKind) override {
    if (!table_) return {.copy = true, .hand = false};
    // An entry not in the table goes the way of its directory.
    for (std::string name(path);;) {
      if (const auto found = routes_.find(name); found != routes_.end()) return found->second;
      const std::size_t slash = name.rfind('/');
      if (slash == std::string::npos) return {};
      name.resize(slash);
    }
  }
  const EarlyFile* ReadBefore(std::string_view path) override { return path == "manifest" ? &early : nullptr; }
  void Entry(const HandedEntry& entry) override { handed.push_back({entry, ""}); }
  void Contents(std::string_view bytes) override { handed.back().second.append(bytes); }
  void LinkCopied(std::string_view path, std::string_view target) override {
    links.emplace_back(std::string(path) + " -> " + std::string(target));
  }

  EarlyFile early{.contents = "appname = early\n", .mode = 0640};
  std::vector<std::pair<HandedEntry, std::string>> handed;
  std::vector<std::string> links;

 private:
  std::map<std::string, EntryRoute> routes_;
  bool table_ = false;
};

util::Result<> copyAll(const fs::path& source, const fs::path& destination, const CopyOptions& options = {}) {
  Recorder everything;
  return CopyDir(source, destination, everything, options);
}

class CopyDirTest : public test_support::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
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
  test_support::WriteTree(
      source_,
      {{".hidden", "h"}, {"app/server", "bin"}, {"app/empty/", ""}, {"cmd/main", "#!/bin/sh\n"}, {"ICON.PNG", "png"}});
  fs::create_symlink("app/server", source_ / "link-to-file");
  fs::create_directory_symlink("app", source_ / "link-to-dir");
  fs::create_symlink("/nonexistent/target", source_ / "dangling");
  fs::permissions(source_ / "ICON.PNG", fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(source_ / "cmd/main", fs::perms::owner_all);

  ASSERT_TRUE(copyAll(source_, staging_));

  EXPECT_EQ(ReadFile(staging_ / ".hidden"), "h");
  EXPECT_EQ(ReadFile(staging_ / "app/server"), "bin");
  EXPECT_TRUE(fs::is_directory(staging_ / "app/empty"));
  EXPECT_EQ(fs::status(staging_ / "ICON.PNG").permissions(), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(fs::status(staging_ / "cmd/main").permissions(), fs::perms::owner_all);
  // Links keep their text and are not followed: the linked directory is not copied twice.
  for (const char* name : {"link-to-file", "link-to-dir", "dangling"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(staging_ / name)));
    EXPECT_EQ(fs::read_symlink(staging_ / name), fs::read_symlink(source_ / name));
  }
}

TEST_F(CopyDirTest, ReadOnlyDirectoryKeepsItsContentAndMode) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX links, modes and error texts";
#endif
  test_support::WriteTree(source_, {{"locked/inner/file", "x"}});
  const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec;
  fs::permissions(source_ / "locked/inner", readOnly);
  fs::permissions(source_ / "locked", readOnly);

  ASSERT_TRUE(copyAll(source_, staging_));
  EXPECT_EQ(ReadFile(staging_ / "locked/inner/file"), "x");
  EXPECT_EQ(fs::status(staging_ / "locked").permissions(), readOnly);
  EXPECT_EQ(fs::status(staging_ / "locked/inner").permissions(), readOnly);

  RemoveTree(staging_);
  EXPECT_FALSE(fs::exists(fs::symlink_status(staging_)));
}

TEST_F(CopyDirTest, ReportsFailures) {
  const fs::path missing = dir_ / "missing";
  auto result = copyAll(missing, staging_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "lstat " + missing.string() + ": no such file or directory");

#ifdef _WIN32
  return;  // the host words the next failure its own way
#endif
  // A project is a directory; a file given as one is said to be what it is not.
  test_support::WriteTree(dir_, {{"plain", "x"}});
  result = copyAll(dir_ / "plain", staging_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "open " + (dir_ / "plain").string() + ": not a directory");
}

// A temporary directory set inside the project puts the staging directory there: its parent is copied,
// the copy itself is left out, as the walk is told.
TEST_F(CopyDirTest, LeavesOutTheDestinationInsideTheSource) {
  test_support::WriteTree(source_, {{"app/x", "x"}, {"app/tmp/other", "o"}});
  const fs::path inside = source_ / "app/tmp/ostrel.1";
  fs::create_directories(inside);

  ASSERT_TRUE(copyAll(source_, inside, {.progress = nullptr, .leaveOut = {inside}}));
  EXPECT_EQ(ReadFile(inside / "app/x"), "x");
  EXPECT_EQ(ReadFile(inside / "app/tmp/other"), "o");
  EXPECT_FALSE(fs::exists(inside / "app/tmp/ostrel.1"));
}

// The progress line's counter: the bytes of the files copied, never a guessed total.
TEST_F(CopyDirTest, CountsTheBytesOfEveryFileItCopies) {
  test_support::WriteTree(source_, {{"empty", ""}, {"a/three", "abc"}, {"a/b/big", std::string(70000, 'x')}});
  ByteProgress copied;
  ASSERT_TRUE(copyAll(source_, staging_, {.progress = &copied, .leaveOut = {}}));
  EXPECT_EQ(copied.done.load(), 70003u);
  EXPECT_EQ(ReadFile(staging_ / "a/b/big").size(), 70000u);
}

// Each road: app/ handed over (ui/config in the copy too), manifest copied from its early reading, cmd/
// copied, the rest only visited. A handed file's bytes are counted as they go by, so a large one moves the
// progress line before it ends.
TEST_F(CopyDirTest, RoutesEachEntryItsWay) {
  const std::string big(3 << 20, 'b');
  test_support::WriteTree(source_, {{"manifest", "appname = on disk\n"},
                                    {"cmd/main", "#!/bin/sh\n"},
                                    {"app/big", big},
                                    {"app/ui/config", "{}"},
                                    {"app/ui/page", "p"},
                                    {".git/HEAD", "ref"}});
  Recorder routed({{"manifest", {.copy = true, .hand = false}},
                   {"cmd", {.copy = true, .hand = false}},
                   {"app", {.copy = true, .hand = false}},
                   {"app/big", {.copy = false, .hand = true}},
                   {"app/ui", {.copy = true, .hand = true}},
                   {"app/ui/config", {.copy = true, .hand = true}},
                   {"app/ui/page", {.copy = false, .hand = true}}});
  struct Counting final : CopyConsumer {
    Recorder& inner;
    ByteProgress& progress;
    std::vector<std::uint64_t> seen;
    Counting(Recorder& r, ByteProgress& p) : inner(r), progress(p) {}
    EntryRoute Route(std::string_view path, FileKind kind) override { return inner.Route(path, kind); }
    const EarlyFile* ReadBefore(std::string_view path) override { return inner.ReadBefore(path); }
    void Entry(const HandedEntry& entry) override { inner.Entry(entry); }
    void Contents(std::string_view bytes) override {
      seen.push_back(progress.done.load());
      inner.Contents(bytes);
    }
    void LinkCopied(std::string_view path, std::string_view target) override { inner.LinkCopied(path, target); }
  };
  ByteProgress progress;
  Counting counting(routed, progress);
  ASSERT_TRUE(CopyDir(source_, staging_, counting, {.progress = &progress, .leaveOut = {}}));

  EXPECT_EQ(ReadFile(staging_ / "manifest"), "appname = early\n");
  EXPECT_EQ(ReadFile(staging_ / "cmd/main"), "#!/bin/sh\n");
  EXPECT_EQ(ReadFile(staging_ / "app/ui/config"), "{}");
  EXPECT_FALSE(fs::exists(staging_ / "app/big"));
  EXPECT_FALSE(fs::exists(staging_ / "app/ui/page"));
  EXPECT_FALSE(fs::exists(staging_ / ".git"));
  std::vector<std::string> names;
  for (const auto& [entry, contents] : routed.handed) names.push_back(entry.path + "=" + std::to_string(contents.size()));
  EXPECT_EQ(names, (std::vector<std::string>{"app/big=" + std::to_string(big.size()), "app/ui=0", "app/ui/config=2",
                                             "app/ui/page=1"}));
  EXPECT_EQ(routed.handed.front().second, big);
  // The big file came in pieces, and the counter moved between them.
  ASSERT_GE(counting.seen.size(), 3u);
  EXPECT_GT(counting.seen[1], counting.seen[0]);
}

#ifndef _WIN32
// Refused at once: nothing blocks on the pipe or reads the device on and on, in the tree or as its root.
TEST_F(CopyDirTest, RefusesPipesSocketsAndDevices) {
  for (const auto& c : test_support::kSpecialFiles) {
    SCOPED_TRACE(c.name);
    fs::remove_all(source_);
    test_support::WriteTree(source_, {{"app/a", "a"}, {"app/m/", ""}, {"app/z", "z"}});
    const fs::path special = source_ / "app/m" / c.name;
    if (!test_support::MakeSpecialFile(special, c.kind)) continue;
    // As the root, it is no project directory.
    for (const auto& [root, says] : {std::pair{source_, special.string() + c.says},
                                     std::pair{special, "open " + special.string() + ": not a directory"}}) {
      fs::remove_all(staging_);
      fs::create_directories(staging_);
      const auto result = copyAll(root, staging_);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().Message(), says);
    }
  }
}

TEST_F(CopyDirTest, KeepsTheHolesAndBytesOfSparseFiles) {
  constexpr off_t kSize = 4 << 20;
  const fs::path image = source_ / "app/disk.img";
  fs::create_directories(image.parent_path());
  ASSERT_TRUE(test_support::WriteSparseFile(image, {kSize, {{0, "boot"}, {kSize / 2, "data"}}}));
  const off_t allocated = test_support::AllocatedBytes(image);
  if (allocated >= kSize / 4) GTEST_SKIP() << "this file system keeps no holes";

  ASSERT_TRUE(copyAll(source_, staging_));
  EXPECT_TRUE(ReadFile(staging_ / "app/disk.img") == ReadFile(image)) << "contents differ";
  EXPECT_LE(test_support::AllocatedBytes(staging_ / "app/disk.img"), allocated);
}

// A default ACL that gives others nothing, in the kernel's binary form: owner and group rwx, others none.
bool setDefaultAclWithoutOthers(const fs::path& dir) {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
  };
  struct Acl {
    std::uint32_t version = 2;
    Entry entries[3] = {{0x01, 7, ~0u}, {0x04, 7, ~0u}, {0x20, 0, ~0u}};
  } const acl;
  return ::setxattr(dir.c_str(), "system.posix_acl_default", &acl, sizeof acl, 0) == 0;
}

// Copied files and directories keep the project's bits: neither the umask nor a default ACL in its place
// may take any away.
TEST_F(CopyDirTest, ModesHoldUnderAnyUmaskOrDefaultAcl) {
  test_support::WriteTree(source_, {{"shared", "s"}, {"plain", "p"}, {"sub/plain", "p"}});
  fs::permissions(source_ / "shared", static_cast<fs::perms>(0666));
  struct Case {
    const char* name;
    mode_t umask;
    bool acl;
  } const cases[] = {{"umask 022", 022, false}, {"umask 077", 077, false}, {"default ACL", 022, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(staging_);
    fs::create_directories(staging_);
    if (c.acl && !setDefaultAclWithoutOthers(staging_)) {
      std::cerr << "no ACLs here, case left out\n";
      continue;
    }
    const mode_t saved = ::umask(c.umask);
    const auto result = copyAll(source_, staging_);
    ::umask(saved);
    ASSERT_TRUE(result);
    for (const char* name : {"shared", "plain", "sub", "sub/plain"}) {
      EXPECT_EQ(fs::status(staging_ / name).permissions(), fs::status(source_ / name).permissions()) << name;
    }
  }
}

// With descriptors short, the outer levels are closed on the way down and opened again on the way back
// up, where each level's last file is copied.
TEST_F(CopyDirTest, CopiesADeepTreeWithFewDescriptors) {
  constexpr int kDepth = 40;
  std::string level;
  for (int i = 0; i < kDepth; ++i) {
    level += "d/";
    test_support::WriteTree(source_, {{level + "z", std::to_string(i)}});
  }
  const int lowestFree = ::dup(0);
  ::close(lowestFree);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree + 6);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  const auto result = copyAll(source_, staging_);
  ::setrlimit(RLIMIT_NOFILE, &saved);

  ASSERT_TRUE(result) << result.error().Message();
  level.clear();
  for (int i = 0; i < kDepth; ++i) {
    level += "d/";
    EXPECT_EQ(ReadFile(staging_ / (level + "z")), std::to_string(i));
  }
}
#endif

}  // namespace
}  // namespace vardoutil
