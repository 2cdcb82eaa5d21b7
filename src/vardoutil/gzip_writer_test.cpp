// GzipWriter: the member's fixed header, one member whatever the input and worker count, and block
// priming that keeps the parallel output close to a sequential compressor's.
#include "vardoutil/gzip_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "vardoutil/byte_sink.h"
#include "vardoutil/writer_test_support.h"

namespace vardoutil {
namespace {

using testing::Gunzip;

// Inputs are generated from fixed seeds and counters, so each run compresses the same bytes. The
// compress helper feeds them to a GzipWriter in pieces and returns what reached the sink, and
// Gunzip turns that back for comparison. Other tests bound the compressed size, and the last one
// swaps in a sink that runs out of room to follow a failure through Write and Close.
std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // Takes the low byte of each generator output, with no distribution in between, since the
  // standard fixes the generator's sequence but not a distribution's results.
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string text(std::size_t size) {
  std::string out;
  for (int line = 0; out.size() < size; ++line) {
    out += "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog " +
           std::to_string(line * 7919 % 1000) + "\n";
  }
  // The loop stops at or past size, so the last line may be cut to make the length exact.
  out.resize(size);
  return out;
}

// The default piece of 1000 bytes does not divide a 4096-byte block, so writes straddle block
// borders. Empty input makes no Write at all, leaving the header to Close.
std::string compress(const std::string& input, GzipOptions options, std::size_t piece = 1000) {
  StringSink sink;
  GzipWriter gzip(sink, options);
  for (std::size_t at = 0; at < input.size(); at += piece) {
    EXPECT_TRUE(gzip.Write(std::string_view(input).substr(at, piece)));
  }
  EXPECT_TRUE(gzip.Close());
  return sink.Data();
}

// The cases sit on the edges of block handling: no data, less than a block, an exact multiple with
// no partial block at the end, 75 blocks for three workers, and 1000-byte blocks, where the 32 KiB
// before a block spans many earlier ones.
TEST(GzipWriterTest, WritesOneMemberThatInflatesToTheInput) {
  struct Case {
    const char* name;
    std::string input;
    GzipOptions options;
  } const cases[] = {
      {"empty, serial", "", {.workers = 1}},
      {"empty, parallel", "", {.workers = 4}},
      {"within one block", text(5000), {.workers = 2}},
      {"exactly two blocks", text(2 * 4096), {.workers = 2, .blockSize = 4096}},
      {"many blocks, more than in flight", text(300 * 1024), {.workers = 3, .blockSize = 4096}},
      {"blocks smaller than the window", text(100 * 1024), {.workers = 2, .blockSize = 1000}},
      {"incompressible, parallel", randomBytes(1 << 20, 1), {.workers = 2}},
      {"incompressible, serial", randomBytes(1 << 20, 2), {.workers = 1}},
      {"default workers", text(1 << 20), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string gzip = compress(c.input, c.options);
    // Flags 0, mtime 0, extra flags 0, OS 255.
    ASSERT_GE(gzip.size(), 18u);
    // The length is given because the literal holds zero bytes, and without it the string would
    // end after the third.
    EXPECT_EQ(gzip.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10));
    EXPECT_EQ(Gunzip(gzip), c.input);
  }
}

TEST(GzipWriterTest, PrimesEachBlockWithTheDataBeforeIt) {
  // A 16 KiB random pattern repeated: every block after the first is one long match into its
  // dictionary, so primed blocks cost little while unprimed ones would each cost the whole pattern.
  const std::string pattern = randomBytes(16 * 1024, 3);
  std::string input;
  for (int i = 0; i < 64; ++i) input += pattern;
  const std::string parallel = compress(input, {.workers = 2, .blockSize = 64 * 1024}, 1 << 16);
  EXPECT_EQ(Gunzip(parallel), input);
  // The input is 1 MiB in 16 blocks. Unprimed, each would hold the incompressible 16 KiB pattern
  // once, about 256 KiB together; the limit is 32 KiB.
  EXPECT_LT(parallel.size(), 2 * pattern.size());
}

TEST(GzipWriterTest, ParallelSizeStaysCloseToSerial) {
  // At the default block size of 128 KiB this makes 32 blocks, whose joint overhead may add at
  // most half a percent.
  const std::string input = text(4 << 20);
  const std::string serial = compress(input, {.workers = 1}, 1 << 16);
  const std::string parallel = compress(input, {.workers = 2}, 1 << 16);
  EXPECT_LT(static_cast<double>(parallel.size()), static_cast<double>(serial.size()) * 1.005);
}

// Accepts bytes up to a total. A write that does not fit takes nothing and leaves the rest of the
// allowance, so a smaller one could succeed later; staying failed is thus up to the writer under
// test.
class FailingSink final : public ByteSink {
 public:
  explicit FailingSink(std::size_t allowed) : allowed_(allowed) {}
  util::Result<> Write(std::string_view bytes) override {
    if (bytes.size() > allowed_) return util::Fail("disk full");
    allowed_ -= bytes.size();
    return {};
  }

 private:
  std::size_t allowed_;
};

TEST(GzipWriterTest, ReportsTheSinkFailureAndStaysFailed) {
  for (const unsigned workers : {1u, 2u}) {
    SCOPED_TRACE(workers);
    // Room for the 10-byte header and 90 bytes more, so the failure comes from compressed data and
    // not from the header.
    FailingSink sink(100);
    GzipWriter gzip(sink, {.workers = workers, .blockSize = 4096});
    const std::string input = randomBytes(1 << 20, 4);
    util::Result<> result;
    for (std::size_t at = 0; at < input.size() && result; at += 8192) {
      result = gzip.Write(std::string_view(input).substr(at, 8192));
    }
    // With blocks in flight the failure may surface later than the Write that supplied the data,
    // so Close is given the chance to report it.
    if (result) result = gzip.Close();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), "disk full");
    // Closing again must repeat the first failure, not report success or a new error.
    EXPECT_EQ(gzip.Close().error().Message(), "disk full");
  }
}

}  // namespace
}  // namespace vardoutil
