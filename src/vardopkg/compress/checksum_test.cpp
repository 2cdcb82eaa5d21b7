#include "vardopkg/compress/checksum.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

namespace vardopkg::compress {
namespace {

namespace fs = std::filesystem;

class GetFileCheckSumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("checksum_test_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  fs::path dir_;
};

TEST_F(GetFileCheckSumTest, DigestsKnownContents) {
  struct Case {
    const char* name;
    std::string content;
    std::string want;
  } const cases[] = {
      {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"binary with NUL", std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
      // Longer than one read chunk, so the digest must carry state across reads.
      {"million a", std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetFileCheckSum(write(c.name, c.content)), c.want);
  }
}

TEST_F(GetFileCheckSumTest, UnreadableGivesEmptyText) {
  EXPECT_EQ(GetFileCheckSum(dir_ / "missing"), "");
  // Opening a directory may succeed while reading it fails: that must not pass as a digest either.
  EXPECT_EQ(GetFileCheckSum(dir_), "");
}

}  // namespace
}  // namespace vardopkg::compress
