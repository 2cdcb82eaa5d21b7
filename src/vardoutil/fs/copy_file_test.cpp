/*
 * Checks CopyFile against real files: content, permission bits, error messages, refused special
 * files and holes. Each test gets its own randomly named temporary directory from the fixture,
 * writes a source there, copies it and reads the result back. Tests that need devices, pipes or
 * sparse files are compiled out on Windows, and the one that reads /proc is built only on Linux.
 */
#include "vardoutil/fs/copy_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#ifndef _WIN32
#include "testing/pipes_and_devices.h"
#endif

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

class CopyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("copy_test_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  // Restores the owner's access before deleting, because the permission test leaves read-only
  // files and Windows will not remove those. Errors go into a code that is dropped.
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir_, ignored);
  }
  fs::path write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the content has reached the
    // file before a caller copies it.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::string read(const fs::path& path) {
    std::ostringstream out;
    // An empty or unopened file inserts no characters, which only sets a fail bit on out; the
    // result is then an empty string.
    out << std::ifstream(path, std::ios::binary).rdbuf();
    return out.str();
  }
  fs::path dir_;
};

TEST_F(CopyFileTest, CopiesContentAndReplacesLongerDestination) {
  struct Case {
    const char* name;
    // A std::string rather than a C string, since the binary case starts with a zero byte and
    // needs its explicit length of 3.
    std::string content;
  } const cases[] = {
      {"empty", ""},
      {"text", "hello\n"},
      {"binary", std::string("\0\xff\x01", 3)},
      {"several chunks", std::string(3 * (1 << 20) + 17, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = write("source", c.content);
    // The old content is 4,194,304 bytes, longer than the largest case (3 * 1,048,576 + 17 =
    // 3,145,745), so a copy that failed to truncate would leave a tail of 'o'.
    const fs::path destination = write("destination", std::string(4 << 20, 'o'));
    ASSERT_TRUE(CopyFile(source, destination));
    EXPECT_EQ(read(destination), c.content);
  }
}

TEST_F(CopyFileTest, CopiesPermissionBits) {
  using fs::perms;
  struct Case {
    const char* name;
    perms mode;
  } const cases[] = {
      {"read-only", perms::owner_read | perms::group_read | perms::others_read},
      {"executable", perms::owner_all | perms::group_read | perms::group_exec},
      {"private", perms::owner_read | perms::owner_write},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own file names; reusing one would mean writing again to a file that an
    // earlier case made read-only.
    const fs::path source = write(std::string("src-") + c.name, "x");
    fs::permissions(source, c.mode);
    const fs::path destination = dir_ / (std::string("dst-") + c.name);
    ASSERT_TRUE(CopyFile(source, destination));
    // Windows keeps only a read-only flag, so compare what the host can express.
    EXPECT_EQ(fs::status(destination).permissions(), fs::status(source).permissions());
  }
}

TEST_F(CopyFileTest, ReportsWhichSideFailed) {
  const fs::path missing = dir_ / "missing";
  auto result = CopyFile(missing, dir_ / "out");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "open " + missing.string() + ": no such file or directory");
  // The source is checked before the destination is opened, so a missing source must leave nothing
  // behind.
  EXPECT_FALSE(fs::exists(dir_ / "out"));

  // The parent directory does not exist, so creating the destination fails with the same reason as
  // above; the path in the message shows which side it was.
  const fs::path unreachable = dir_ / "no-such-dir" / "out";
  result = CopyFile(write("source", "x"), unreachable);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "open " + unreachable.string() + ": no such file or directory");
}

#ifndef _WIN32
// Nothing is read from them, so none can block or run on; the destination is not even created.
TEST_F(CopyFileTest, RefusesWhatIsNotARegularFile) {
  for (const auto& c : test_support::kSpecialFiles) {
    SCOPED_TRACE(c.name);
    const fs::path special = dir_ / c.name;
    if (!test_support::MakeSpecialFile(special, c.kind)) continue;
    const auto result = CopyFile(special, dir_ / "out");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), special.string() + c.says);
    // symlink_status does not follow links, so even a dangling link left at this name would count
    // as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "out")));
  }
  // A link is followed, and what it leads to is refused.
  fs::create_symlink("/dev/null", dir_ / "null");
  // The kind comes from the link's target, while the message names the path that was passed in.
  const auto result = CopyFile(dir_ / "null", dir_ / "out");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), (dir_ / "null").string() + " is a character device");
}

// The other file system, when there is one, takes the copy through the buffer instead of the kernel.
std::vector<fs::path> destinationDirs(const fs::path& here) {
  struct stat shm {};
  struct stat local {};
  // Differing st_dev values show that /dev/shm is a separate file system from the test directory;
  // otherwise the second run would repeat the first.
  if (::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && ::stat(here.c_str(), &local) == 0 &&
      shm.st_dev != local.st_dev) {
    return {here, "/dev/shm"};
  }
  return {here};
}

// Each source is 2 MiB long but holds at most 70,000 bytes of data. A copy that wrote out the
// zeros would allocate about 2 MiB, well over the limit of a quarter, 524,288 bytes.
TEST_F(CopyFileTest, KeepsTheHolesOfSparseFiles) {
  constexpr off_t kSize = 2 << 20;
  struct Case {
    const char* name;
    test_support::SparseLayout layout;
  } const cases[] = {
      {"data, hole, data", {kSize, {{0, "head"}, {kSize - 4, "tail"}}}},
      {"leading hole", {kSize, {{kSize / 2, "middle"}}}},
      {"trailing hole", {kSize, {{0, std::string(70000, 'h')}}}},
      {"only a hole", {kSize, {}}},
  };
  for (const fs::path& to : destinationDirs(dir_)) {
    for (const auto& c : cases) {
      SCOPED_TRACE(to.string() + ": " + c.name);
      const fs::path source = dir_ / "sparse";
      // /dev/shm is shared with other processes, hence the process id in the name.
      const fs::path destination = to / ("copy_test_sparse_" + std::to_string(::getpid()));
      ASSERT_TRUE(test_support::WriteSparseFile(source, c.layout));
      // The skip returns from the whole test, so the remaining cases and directories are not tried
      // either.
      if (test_support::AllocatedBytes(source) >= kSize / 4) GTEST_SKIP() << "this file system keeps no holes";
      ASSERT_TRUE(CopyFile(source, destination));
      const std::string copied = read(destination);
      const off_t allocated = test_support::AllocatedBytes(destination);
      // TearDown clears only dir_, so a copy in /dev/shm has to be removed here, once its content
      // and allocation have been taken.
      fs::remove(destination);
      // Comparing inside EXPECT_TRUE keeps a failure from printing both 2 MiB strings.
      EXPECT_TRUE(copied == read(source)) << "contents differ";
      EXPECT_LT(allocated, kSize / 4);
    }
  }
}

#ifdef __linux__
// Pseudo files announce a size of 0 and still have content.
TEST_F(CopyFileTest, CopiesFilesThatDoNotAnnounceTheirSize) {
  ASSERT_TRUE(CopyFile("/proc/self/status", dir_ / "status"));
  // The status text can change between two reads, so only its fixed beginning is compared.
  EXPECT_EQ(read(dir_ / "status").substr(0, 5), "Name:");
}
#endif
#endif

}  // namespace
}  // namespace vardoutil
