// GetFileCheckSum and the digesting sink against known MD5 digests.
#include "vardopkg/compress/checksum.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "vardopkg/compress/md5.h"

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

TEST(Md5SinkTest, PassesEveryByteOnAndDigestsThem) {
  util::StringSink file;
  Md5Sink sink(file);
  const std::string million(1000000, 'a');
  // Pieces of every size, so the digest must carry its state across writes.
  for (std::size_t at = 0, piece = 1; at < million.size(); at += piece, piece = piece * 3 + 1) {
    ASSERT_TRUE(sink.Write(std::string_view(million).substr(at, piece)));
  }
  EXPECT_EQ(file.Data(), million);
  EXPECT_EQ(sink.HexDigest(), "7707d6ae4e027c70eea2a935c2296f21");
}

class RefusingSink final : public util::ByteSink {
 public:
  util::Result<> Write(std::string_view bytes) override {
    if (bytes == "refused") return util::Fail("disk full");
    return {};
  }
};

TEST(Md5SinkTest, DigestsOnlyWhatTheNextSinkAccepted) {
  RefusingSink file;
  Md5Sink sink(file);
  ASSERT_TRUE(sink.Write("ab"));
  const auto refused = sink.Write("refused");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "disk full");
  ASSERT_TRUE(sink.Write("c"));
  EXPECT_EQ(sink.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace vardopkg::compress
