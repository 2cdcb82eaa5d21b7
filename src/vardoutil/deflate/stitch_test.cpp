// Stitching complete DEFLATE streams: the block walker against zlib's own account of where the final
// block begins, and streams of every kind joined, at every bit offset of their ends, inflating to the
// joined inputs.
#include "vardoutil/deflate/stitch.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <bitset>
#include <random>
#include <string>
#include <vector>

#include "testing/bytes.h"
#include "testing/commands.h"
#include "testing/scratch_dir.h"
#include "testing/tar_reading.h"

namespace vardoutil {
namespace {

using Stream = std::vector<std::uint8_t>;
using test_support::InflateRaw;
using test_support::Inflated;
using test_support::LineText;
using test_support::RandomBytes;

// Sizes the buffer by libdeflate's worst-case bound, since libdeflate compresses in one call and
// returns 0 when the output does not fit. The result is then cut to the bytes written, so no slack
// trails the final block.
Stream libdeflateStream(std::string_view input, int level = 6) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  Stream out(libdeflate_deflate_compress_bound(compressor, input.size()));
  out.resize(libdeflate_deflate_compress(compressor, input.data(), input.size(), out.data(), out.size()));
  libdeflate_free_compressor(compressor);
  return out;
}

// A window size of -15 asks zlib for raw DEFLATE with a 32 KiB window and no zlib header or
// checksum. The buffer comes from deflateBound, asked after deflateInit2 so that it reflects these
// settings; that lets a single Z_FINISH call reach Z_STREAM_END. The strategy and level pick the
// kind of block produced.
Stream zlibStream(std::string_view input, int level, int strategy) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  Stream out(deflateBound(&stream, static_cast<uLong>(input.size())));
  // zlib's next_in is not const by default, hence the cast; deflate only reads through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// zlib's account of a raw stream: what it inflates to and where its final block begins, as inflate
// reports block boundaries with Z_BLOCK.
constexpr int kStored = 0, kFixed = 1, kDynamic = 2;

struct Piece {
  const char* name;
  std::string input;
  Stream stream;
  // One of kStored, kFixed or kDynamic, whose values equal DEFLATE's two-bit block type, so the
  // header bits compare directly.
  int firstBlockType;
};

// Where a LineText call appears twice in a row, its arguments must stay the same in both places:
// one result is the expected output, the other is what gets compressed. The 100 KiB of random data
// exceeds the 65535 bytes a stored block can hold, so its final block is not its first.
std::vector<Piece> pieces() {
  const std::string random = RandomBytes(100 * 1024, 1);
  const std::string bigText = LineText(1 << 20);
  return {
      {"empty input", "", libdeflateStream(""), kStored},
      {"one byte", "x", libdeflateStream("x"), kStored},
      {"random: libdeflate stores it", random, libdeflateStream(random), kStored},
      {"text: many dynamic blocks", bigText, libdeflateStream(bigText), kDynamic},
      {"text at the strongest level", LineText(200 * 1024, 5), libdeflateStream(LineText(200 * 1024, 5), 12), kDynamic},
      {"fixed codes", LineText(3000, 9), zlibStream(LineText(3000, 9), 6, Z_FIXED), kFixed},
      {"stored blocks of zlib", LineText(150 * 1024, 3), zlibStream(LineText(150 * 1024, 3), 0, Z_DEFAULT_STRATEGY), kStored},
      {"codes for literals only", LineText(50 * 1024, 4), zlibStream(LineText(50 * 1024, 4), 6, Z_HUFFMAN_ONLY), kDynamic},
  };
}

TEST(DeflateStitchTest, FindsTheFinalBlockWhereZlibDoes) {
  for (const Piece& piece : pieces()) {
    SCOPED_TRACE(piece.name);
    ASSERT_FALSE(piece.stream.empty());
    // Bit 0 of the first byte is the final mark and bits 1 and 2 are the type: 0x05 gives (0x05 >>
    // 1) & 3 = 2, a dynamic block.
    EXPECT_EQ((piece.stream[0] >> 1) & 3, piece.firstBlockType);
    const Inflated zlib = InflateRaw(piece.stream);
    ASSERT_TRUE(zlib.complete);
    ASSERT_TRUE(test_support::SameBytes(zlib.data, piece.input));
    const auto bounds = FindDeflateStreamBounds(piece.stream);
    ASSERT_TRUE(bounds) << bounds.error().Message();
    EXPECT_EQ(bounds->lastBlockBit, zlib.lastBlockBit);
    EXPECT_GT(bounds->endBit, bounds->lastBlockBit);
    // Rounds the end up to whole bytes, so an end at bit 17 means a stream of 3 bytes. Only
    // padding bits may follow the last code.
    EXPECT_EQ((bounds->endBit + 7) / 8, piece.stream.size());
  }
}

// Works on its own copy, so the caller's stream keeps its final mark. The copy grows by
// kUnfinishSlack first because the rewrite happens in place; on failure the result is empty.
Stream unfinished(Stream stream) {
  const std::size_t size = stream.size();
  stream.resize(size + kUnfinishSlack);
  const auto newSize = UnfinishDeflateStream(stream, size);
  EXPECT_TRUE(newSize) << newSize.error().Message();
  stream.resize(newSize.value_or(0));
  return stream;
}

TEST(DeflateStitchTest, JoinedStreamsInflateToTheJoinedInputs) {
  const std::vector<Piece> all = pieces();
  // Each piece once as the last stream (left final) after all the others, and once alone.
  for (std::size_t last = 0; last < all.size(); ++last) {
    SCOPED_TRACE(all[last].name);
    Stream joined;
    std::string want;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (i == last) continue;
      const Stream part = unfinished(all[i].stream);
      // Plain byte appending is enough because each unfinished part ends on a byte boundary.
      joined.insert(joined.end(), part.begin(), part.end());
      want += all[i].input;
    }
    joined.insert(joined.end(), all[last].stream.begin(), all[last].stream.end());
    want += all[last].input;
    const Inflated zlib = InflateRaw(joined);
    EXPECT_TRUE(zlib.complete);
    // An earlier part that kept its final mark would end inflation there and leave the data short
    // of want.
    EXPECT_TRUE(test_support::SameBytes(zlib.data, want));
    EXPECT_TRUE(test_support::SameBytes(InflateRaw(all[last].stream).data, all[last].input));
  }
}

TEST(DeflateStitchTest, EndsAtEveryBitOffset) {
  // A stream ending on a byte boundary needs nothing; otherwise an empty stored block follows, whose
  // 3-bit header spills into a new byte when fewer than 3 bits are left.
  std::bitset<8> seen;
  for (std::size_t size = 1; size < 300; ++size) {
    const std::string input = LineText(size, static_cast<int>(size));
    const Stream stream = libdeflateStream(input);
    const auto bounds = FindDeflateStreamBounds(stream);
    ASSERT_TRUE(bounds);
    // Bits taken in the last byte, with 0 meaning that it is full.
    const unsigned used = bounds->endBit % 8;
    seen.set(used);
    Stream joined = unfinished(stream);
    // With 5 bits used, the 3-bit header fits in the remaining 3 and only the 4 length bytes are
    // added. With 6 used, 2 bits are left, the header needs another byte, and 5 are added.
    EXPECT_EQ(joined.size() - stream.size(), used == 0 ? 0u : 8 - used < 3 ? 5u : 4u) << size;
    // An empty stored block with the final mark set: length 0 and its complement 0xffff. The
    // unfinished stream has no final block of its own, so inflation could not complete without
    // this one.
    const Stream finalEmptyBlock{0x01, 0x00, 0x00, 0xff, 0xff};
    joined.insert(joined.end(), finalEmptyBlock.begin(), finalEmptyBlock.end());
    const Inflated zlib = InflateRaw(joined);
    EXPECT_TRUE(zlib.complete) << size;
    EXPECT_EQ(zlib.data, input) << size;
  }
  // Guards the test itself: if the chosen inputs stopped covering all eight offsets, the size
  // checks above would pass without having tried each case.
  EXPECT_TRUE(seen.all()) << seen;
}

TEST(DeflateStitchTest, RejectsMalformedStreams) {
  const Stream whole = libdeflateStream(LineText(100 * 1024));
  // Each stream breaks one rule. 0x07 sets the final mark with type 3, which DEFLATE reserves. In
  // the overlong block 0xfa 0xff is the right complement of 5, so the length check passes and the
  // single data byte is what falls short. The last case is a valid empty block without the final
  // mark, and nothing after it.
  struct Case {
    const char* name;
    Stream stream;
    std::string want;
  } const cases[] = {
      {"nothing", {}, "deflate: stored block length check failed"},
      {"cut short", Stream(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)),
       "deflate: stream ends inside a block"},
      {"reserved block type", {0x07}, "deflate: invalid block type"},
      {"stored length without its complement", {0x01, 0x05, 0x00, 0x00, 0x00}, "deflate: stored block length check failed"},
      {"stored block longer than the stream", {0x01, 0x05, 0x00, 0xfa, 0xff, 'a'}, "deflate: stream ends inside a stored block"},
      {"no final block", {0x00, 0x00, 0x00, 0xff, 0xff}, "deflate: stored block length check failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bounds = FindDeflateStreamBounds(c.stream);
    ASSERT_FALSE(bounds);
    EXPECT_EQ(bounds.error().Message(), c.want);
  }
  // The extra byte counts as part of the stream, whereas the slack added below does not. The slack
  // is still needed to meet the buffer size UnfinishDeflateStream requires, leaving the extra byte
  // as the only reason to fail.
  Stream trailing = whole;
  trailing.push_back(0);
  const std::size_t size = trailing.size();
  trailing.resize(size + kUnfinishSlack);
  const auto rewritten = UnfinishDeflateStream(trailing, size);
  ASSERT_FALSE(rewritten);
  EXPECT_EQ(rewritten.error().Message(), "deflate: bytes after the final block");
}

}  // namespace
}  // namespace vardoutil
