// Combined CRC-32s against zlib's CRC-32 of the joined data: small pieces of every length, and pieces of 2 GiB,
// 4 GiB and more, whose joined CRC-32s were computed once over the whole data by another implementation.
#include "vardoutil/deflate/crc32_combine.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <string_view>

namespace vardoutil {
namespace {

std::uint32_t crcOf(std::string_view bytes, std::uint32_t crc = 0) {
  return static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

TEST(Crc32CombineTest, JoinsPiecesOfEverySmallLength) {
  std::string data;
  for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>((i * 131 + 7) % 256));
  for (std::size_t split = 0; split <= data.size(); ++split) {
    SCOPED_TRACE(split);
    const std::string_view first = std::string_view(data).substr(0, split);
    const std::string_view second = std::string_view(data).substr(split);
    EXPECT_EQ(Crc32Combine(crcOf(first), crcOf(second), second.size()), crcOf(data));
  }
}

// The second piece is the 8 bytes "ostrel\0\xff" repeated to its length; the first is "app.tgz header".
struct LargeCase {
  std::uint32_t first;
  std::uint32_t second;
  std::uint64_t length;
  std::uint32_t joined;
};

TEST(Crc32CombineTest, JoinsPiecesAroundTwoAndFourGigabytes) {
  const LargeCase cases[] = {
      {0x60003a10, 0x00000000, 0, 0x60003a10},
      {0x60003a10, 0x0f0f9344, 1, 0x12d8831a},
      {0x60003a10, 0x27149f65, 7, 0xde0dd063},
      {0x60003a10, 0xc22db0a0, 2147483647, 0x749b0ee5},
      {0x60003a10, 0x29148e58, 2147483648, 0x2f148df9},
      {0x60003a10, 0x6a965e0c, 2147483649, 0xcb41cd71},
      {0x60003a10, 0x3ef65fe3, 4294967295, 0x5ef665f3},
      {0x60003a10, 0xc63d459d, 4294967296, 0xdbea55c3},
      {0x60003a10, 0x817741f8, 4294967297, 0x0db9ea1b},
      {0x60003a10, 0x6e455bb3, 5368709123, 0x158ccf83},
  };
  ASSERT_EQ(crcOf("app.tgz header"), 0x60003a10u);
  for (const LargeCase& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(Crc32Combine(c.first, c.second, c.length), c.joined);
  }
}

}  // namespace
}  // namespace vardoutil
