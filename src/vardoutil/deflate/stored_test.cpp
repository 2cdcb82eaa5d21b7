// Stored blocks and the judgement that sends a chunk to them: what looks random is stored, what repeats
// within DEFLATE's window is not, however random its bytes look one by one.
#include "vardoutil/deflate/stored.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace vardoutil {
namespace {

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string inflateRaw(const std::vector<std::uint8_t>& stream) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  std::string out;
  int status = Z_OK;
  while (status == Z_OK) {
    char buffer[1 << 16];
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  EXPECT_EQ(status, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);
  inflateEnd(&z);
  return out;
}

TEST(DeflateStoredTest, StoredBlocksInflateToTheInput) {
  for (const std::size_t size : {0, 1, 65535, 65536, 200000}) {
    SCOPED_TRACE(size);
    const std::string input = randomBytes(size, 1);
    std::vector<std::uint8_t> final(StoredSize(size));
    EXPECT_EQ(WriteStoredBlocks(input, true, final), final.size());
    EXPECT_EQ(inflateRaw(final), input);
    // Not the last: another stream's blocks can follow on the byte boundary.
    std::vector<std::uint8_t> joined(StoredSize(size) + StoredSize(3));
    const std::size_t first = WriteStoredBlocks(input, false, joined);
    WriteStoredBlocks("end", true, std::span(joined).subspan(first));
    EXPECT_EQ(inflateRaw(joined), input + "end");
  }
}

std::string repeated(const std::string& pattern, std::size_t size) {
  std::string out;
  while (out.size() < size) out += pattern;
  out.resize(size);
  return out;
}

TEST(DeflateStoredTest, StoresOnlyWhatCannotShrink) {
  const std::size_t size = 1 << 20;
  std::string text;
  for (int line = 0; text.size() < size; ++line) text += "line " + std::to_string(line) + " of a log\n";
  text.resize(size);
  std::string skewed = randomBytes(size, 2);
  for (std::size_t i = 0; i < size; i += 3) skewed[i] = static_cast<char>(skewed[i] & 0x3f);
  std::string zeroRun = randomBytes(size, 3);
  std::fill_n(zeroRun.begin() + 300000, 4096, '\0');
  struct Case {
    const char* name;
    std::string input;
    bool want;
  } const cases[] = {
      {"nothing", "", true},
      {"random", randomBytes(size, 4), true},
      {"random 128 KiB", randomBytes(128 * 1024, 5), true},
      {"random, too small to judge", randomBytes(3000, 6), false},
      {"text", text, false},
      {"random bytes, skewed histogram", skewed, false},
      {"random 16 KiB pattern repeated", repeated(randomBytes(16 * 1024, 7), size), false},
      {"one 24 KiB repeat inside random data",
       randomBytes(400 * 1024, 8) + repeated(randomBytes(24 * 1024, 9), 48 * 1024) + randomBytes(400 * 1024, 10),
       false},
      {"a run of zeros inside random data", zeroRun, false},
      // DEFLATE cannot refer back further than its window.
      {"random 64 KiB pattern repeated", repeated(randomBytes(64 * 1024, 11), size), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LooksIncompressible(c.input), c.want);
  }
}

// Positions are remembered and looked up a stride apart: a repeat of a thousand bytes and more is found
// wherever it starts, whatever the distance to its earlier copy within the window, a run of one byte
// value included.
TEST(DeflateStoredTest, FindsARepeatAtEveryOffsetAndDistance) {
  const std::string random = randomBytes(1 << 20, 12);
  for (const std::size_t distance : {std::size_t{1}, std::size_t{13}, std::size_t{4096}, std::size_t{32 * 1024}}) {
    for (std::size_t offset = 100000; offset < 101100; offset += 97) {
      SCOPED_TRACE(std::to_string(distance) + " back, at " + std::to_string(offset));
      std::string input = random;
      // 1100 bytes copied from distance bytes earlier: more than the 1024 that one in 1024 asks for.
      for (std::size_t i = 0; i < 1100; ++i) input[offset + i] = input[offset + i - distance];
      EXPECT_FALSE(LooksIncompressible(input));
    }
  }
}

}  // namespace
}  // namespace vardoutil
