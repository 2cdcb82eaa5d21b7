/*
 * Runs CopyFile on real files in a temporary directory and checks the copied bytes, the permission
 * bits and the message when either side cannot be opened. The fixture creates a randomly named
 * directory before each test and removes it afterwards; its write and read helpers work in binary
 * mode, so contents compare byte for byte on every host.
 */
#include "vardoutil/copy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

class CopyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("copy_test_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  // Owner rights are added back first because some tests leave read-only files, which Windows
  // refuses to delete. Errors are ignored so that cleaning up cannot fail a test.
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir_, ignored);
  }
  fs::path write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    // The temporary stream closes at the end of this statement, so the content is on file before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static std::string read(const fs::path& path) {
    std::ostringstream out;
    // An empty file inserts nothing and sets the fail bit on out, but str() still gives the empty
    // string the comparison needs. A missing file also reads as empty.
    out << std::ifstream(path, std::ios::binary).rdbuf();
    return out.str();
  }
  fs::path dir_;
};

TEST_F(CopyFileTest, CopiesContentAndReplacesLongerDestination) {
  // The binary case passes its length, 3, because the leading zero byte would otherwise end the
  // string. The largest is 3145745 bytes, still shorter than the 4 MiB destination it replaces.
  struct Case {
    const char* name;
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
    // Each case has its own file names, since a source made read-only could not be written again
    // by the next one.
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
  // A missing source must not leave an empty destination behind.
  EXPECT_FALSE(fs::exists(dir_ / "out"));

  const fs::path unreachable = dir_ / "no-such-dir" / "out";
  result = CopyFile(write("source", "x"), unreachable);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "open " + unreachable.string() + ": no such file or directory");
}

}  // namespace
}  // namespace vardoutil
