// Bytes for the compression tests.
#include "testing/bytes.h"

#include <zlib.h>

#include <algorithm>
#include <random>

namespace test_support {

::testing::AssertionResult SameBytes(std::string_view got, std::string_view want) {
  // The four-iterator form stops at the end of the shorter string, so where one is a prefix of the
  // other the offset reported is the shorter length.
  const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  if (differ.first == got.end() && differ.second == want.end()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                       << " were wanted, first difference at offset " << (differ.first - got.begin());
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // The standard fixes mt19937's sequence for a seed but not what a distribution makes of it, so
  // the bytes come straight from each draw.
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string LineText(std::size_t size, int seed) {
  std::string out;
  for (int line = seed; out.size() < size; ++line) {
    out += "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog " +
           std::to_string(line * 7919 % 10007) + "\n";
  }
  // The loop overshoots, so the last line is usually cut short and may lack its line break.
  out.resize(size);
  return out;
}

std::string Repeated(std::string_view pattern, std::size_t size) {
  std::string out;
  while (out.size() < size) out += pattern;
  out.resize(size);
  return out;
}

Inflated InflateRaw(std::span<const std::uint8_t> stream) {
  z_stream z{};
  // Negative window bits make zlib expect bare DEFLATE, with no header or checksum around it.
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  Inflated result;
  std::uint64_t blockStart = 0;
  for (;;) {
    char buffer[1 << 16];
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    // Z_BLOCK also returns at block boundaries, where the position can be taken.
    const int status = inflate(&z, Z_BLOCK);
    result.data.append(buffer, sizeof buffer - z.avail_out);
    if (status == Z_STREAM_END) {
      result.complete = z.avail_in == 0;
      break;
    }
    if (status != Z_OK) break;
    // The low three bits count the unused bits of the last byte read: 10 bytes taken with 3 unused
    // is bit 77.
    const std::uint64_t position = (stream.size() - z.avail_in) * 8 - (z.data_type & 7);
    // 128 marks a boundary and 64 the last block, so the boundary after the last block does not
    // overwrite its start.
    if ((z.data_type & 128) != 0 && (z.data_type & 64) == 0) blockStart = position;
    if ((z.data_type & 64) != 0) result.lastBlockBit = blockStart;
  }
  inflateEnd(&z);
  return result;
}

}  // namespace test_support
