// Stored blocks and the judgement that sends a chunk to them: what looks random is stored, what repeats
// within DEFLATE's window is not, however random its bytes look one by one.
#include "vardoutil/deflate/stored.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "testing/bytes.h"

namespace vardoutil {
namespace {

using test_support::InflateRaw;
using test_support::RandomBytes;
using test_support::Repeated;

TEST(DeflateStoredTest, StoredBlocksInflateToTheInput) {
  for (const std::size_t size : {0, 1, 65535, 65536, 200000}) {
    SCOPED_TRACE(size);
    const std::string input = RandomBytes(size, 1);
    std::vector<std::uint8_t> final(StoredSize(size));
    EXPECT_EQ(WriteStoredBlocks(input, true, final), final.size());
    const test_support::Inflated whole = InflateRaw(final);
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.data, input);
    // Not the last: another stream's blocks can follow on the byte boundary.
    std::vector<std::uint8_t> joined(StoredSize(size) + StoredSize(3));
    const std::size_t first = WriteStoredBlocks(input, false, joined);
    WriteStoredBlocks("end", true, std::span(joined).subspan(first));
    const test_support::Inflated both = InflateRaw(joined);
    EXPECT_TRUE(both.complete);
    EXPECT_EQ(both.data, input + "end");
  }
}

TEST(DeflateStoredTest, StoresOnlyWhatCannotShrink) {
  const std::size_t size = 1 << 20;
  std::string text;
  for (int line = 0; text.size() < size; ++line) text += "line " + std::to_string(line) + " of a log\n";
  text.resize(size);
  std::string skewed = RandomBytes(size, 2);
  for (std::size_t i = 0; i < size; i += 3) skewed[i] = static_cast<char>(skewed[i] & 0x3f);
  std::string zeroRun = RandomBytes(size, 3);
  std::fill_n(zeroRun.begin() + 300000, 4096, '\0');
  struct Case {
    const char* name;
    std::string input;
    bool want;
  } const cases[] = {
      {"nothing", "", true},
      {"random", RandomBytes(size, 4), true},
      {"random 128 KiB", RandomBytes(128 * 1024, 5), true},
      {"random, too small to judge", RandomBytes(3000, 6), false},
      {"text", text, false},
      {"random bytes, skewed histogram", skewed, false},
      {"random 16 KiB pattern repeated", Repeated(RandomBytes(16 * 1024, 7), size), false},
      {"one 24 KiB repeat inside random data",
       RandomBytes(400 * 1024, 8) + Repeated(RandomBytes(24 * 1024, 9), 48 * 1024) + RandomBytes(400 * 1024, 10),
       false},
      {"a run of zeros inside random data", zeroRun, false},
      // DEFLATE cannot refer back further than its window.
      {"random 64 KiB pattern repeated", Repeated(RandomBytes(64 * 1024, 11), size), true},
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
  const std::string random = RandomBytes(1 << 20, 12);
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
