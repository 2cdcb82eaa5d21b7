// GzipWriter with each library: the member's fixed header, one member that inflates to the input
// whatever the chunking, the same bytes whatever the number of workers (also when threads cannot be
// started) or the host, stored chunks for data that cannot shrink but not for data that repeats, and sink
// failures.
#include "vardoutil/tgz/gzip_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <system_error>

#include "testing/bytes.h"
#include "testing/commands.h"
#include "testing/scratch_dir.h"
#include "testing/tar_reading.h"
#include "util/byte_sink.h"
#include "vardoutil/deflate/stored.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {
namespace {

using test_support::Gunzip;
using test_support::LineText;
using test_support::RandomBytes;
using test_support::Repeated;
using test_support::SameBytes;

std::string compress(const std::string& input, GzipOptions options, std::size_t piece = 1000) {
  util::StringSink sink;
  GzipWriter gzip(sink, options);
  for (std::size_t at = 0; at < input.size(); at += piece) {
    EXPECT_TRUE(gzip.Write(std::string_view(input).substr(at, piece)));
  }
  EXPECT_TRUE(gzip.Close());
  return sink.Data();
}

// Input whose chunks take every road: text, random (stored), random that repeats, a short tail.
std::string mixed() {
  return LineText(700 * 1024) + RandomBytes(1200 * 1024, 7) + Repeated(RandomBytes(20 * 1024, 8), 900 * 1024) +
         LineText(3000);
}

class GzipWriterTest : public test_support::ScratchDirTest, public ::testing::WithParamInterface<DeflateLibrary> {
 protected:
  GzipOptions options(unsigned workers, std::size_t chunkSize = 0) const {
    return {.workers = workers, .chunkSize = chunkSize, .library = GetParam()};
  }
};

TEST_P(GzipWriterTest, WritesOneMemberThatInflatesToTheInput) {
  struct Case {
    const char* name;
    std::string input;
    GzipOptions options;
  } const cases[] = {
      {"zero-byte body, caller's thread", "", options(1)},
      {"zero-byte body, workers", "", options(4)},
      {"within one chunk", LineText(5000), options(2)},
      {"exactly two chunks: the last one empty", LineText(2 * 4096), options(2, 4096)},
      {"many chunks, more than in flight", LineText(300 * 1024), options(3, 4096)},
      {"chunks smaller than the window", LineText(100 * 1024), options(2, 1000)},
      {"chunks of one byte", LineText(3000), options(2, 1)},
      {"every kind of chunk", mixed(), options(2)},
      {"every kind of chunk, caller's thread", mixed(), options(1)},
      {"default workers and chunks", LineText(3 << 20), {.library = GetParam()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string gzip = compress(c.input, c.options);
    // Flags 0, mtime 0, extra flags 0, OS 255.
    ASSERT_GE(gzip.size(), 18u);
    EXPECT_EQ(gzip.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10));
    EXPECT_TRUE(SameBytes(Gunzip(gzip), c.input));
  }
}

TEST_P(GzipWriterTest, OtherReadersInflateTheMember) {
  if (test_support::kWindows) GTEST_SKIP() << "no reader tools under wine";
  const std::string input = mixed();
  const std::string in = test_support::ShellQuote(PathText(writeFile("input", input)));
  const std::string gzip = test_support::ShellQuote(PathText(writeFile("input.gz", compress(input, options(2), 1 << 16))));
  struct Reader {
    const char* tool;
    std::string command;
  } const readers[] = {
      {"gzip", "gzip -t " + gzip + " && gzip -dc " + gzip + " | cmp - " + in},
      {"python3", "python3 -c 'import gzip, sys; sys.exit(gzip.open(sys.argv[1]).read() != open(sys.argv[2], \"rb\").read())' " +
                      gzip + " " + in},
  };
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.tool);
    if (!test_support::HaveTool(reader.tool)) continue;
    const test_support::CommandResult result = test_support::RunCommand(reader.command);
    EXPECT_EQ(result.status, 0) << result.output;
  }
}

TEST_P(GzipWriterTest, SameBytesWhateverTheWorkersAndTheWrites) {
  const std::string input = mixed();
  const std::string one = compress(input, options(1), 1 << 16);
  EXPECT_TRUE(SameBytes(compress(input, options(2), 1 << 16), one));
  EXPECT_TRUE(SameBytes(compress(input, options(16), 1 << 16), one));
  EXPECT_TRUE(SameBytes(compress(input, options(2), 777), one));
  EXPECT_TRUE(SameBytes(Gunzip(one), input));
}

TEST_P(GzipWriterTest, FewerWorkersWhenThreadsCannotBeStarted) {
  const std::string input = mixed();
  const std::string want = compress(input, options(1), 1 << 16);
  for (const unsigned allowed : {0u, 1u, 3u}) {
    SCOPED_TRACE(allowed);
    unsigned started = 0;
    GzipOptions refusing = options(4);
    refusing.startThread = [&](std::function<void()> work) {
      if (started == allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      ++started;
      return std::thread(std::move(work));
    };
    EXPECT_TRUE(SameBytes(compress(input, refusing, 1 << 16), want));
    EXPECT_EQ(started, allowed);
  }
}

TEST_P(GzipWriterTest, StoresWhatCannotShrinkAndCompressesWhatRepeats) {
  const std::size_t size = 4 << 20;
  const std::size_t chunk = 1 << 20;
  const std::string random = RandomBytes(size, 1);
  const std::string gzipRandom = compress(random, options(2, chunk), 1 << 16);
  EXPECT_TRUE(SameBytes(Gunzip(gzipRandom), random));
  // Nothing but stored blocks of the most a block holds (neither library would cut them so), an empty
  // final one for the empty last chunk, the gzip header and trailer.
  EXPECT_EQ(gzipRandom.size(), 10 + size / chunk * StoredSize(chunk) + StoredSize(0) + 8);

  struct Case {
    const char* name;
    std::string input;
    std::size_t most;
  } const cases[] = {
      // Looks random to a byte histogram at every position, yet is one long match after the first 16 KiB.
      {"random 16 KiB pattern repeated", Repeated(RandomBytes(16 * 1024, 2), size), size / 20},
      // A single repeat at a short distance, in a chunk that is random otherwise.
      {"one 24 KiB repeat inside random data",
       RandomBytes(500 * 1024, 3) + Repeated(RandomBytes(24 * 1024, 4), 48 * 1024) + RandomBytes(500 * 1024, 5),
       1048 * 1024 - 20 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string gzip = compress(c.input, options(2), 1 << 16);
    EXPECT_TRUE(SameBytes(Gunzip(gzip), c.input));
    EXPECT_LT(gzip.size(), c.most);
  }
}

TEST(GzipWriterZlibTest, PrimesEachChunkWithTheDataBeforeIt) {
  // A 16 KiB random pattern repeated: every chunk after the first is one long match into the data
  // before it, so primed chunks cost little while unprimed ones would each cost the whole pattern.
  const std::string input = Repeated(RandomBytes(16 * 1024, 3), 1 << 20);
  const std::string parallel =
      compress(input, {.workers = 2, .chunkSize = 64 * 1024, .library = DeflateLibrary::kZlib}, 1 << 16);
  EXPECT_TRUE(SameBytes(Gunzip(parallel), input));
  EXPECT_LT(parallel.size(), 2 * 16 * 1024u);
}

// The Windows program and the Linux one link the same libdeflate and the same zlib and cut the same
// chunks, so equal input gives equal archives on either. The sums were taken from the Linux build: a
// divergence on either host fails here.
TEST(GzipWriterHostsTest, SameBytesOnEveryHost) {
  // 1 MiB chunks: text, text and random, random alone (stored), random that repeats, a short tail.
  const std::string input = LineText(1536 * 1024) + RandomBytes(1536 * 1024, 11) +
                            Repeated(RandomBytes(20 * 1024, 12), 512 * 1024) + LineText(3000);
  const std::string_view storedChunk = std::string_view(input).substr(2 << 20, 1 << 20);
  struct Case {
    const char* name;
    DeflateLibrary library;
    std::uint32_t crc;
    std::size_t size;
  } const cases[] = {
      {"libdeflate", DeflateLibrary::kDefault, 0x1dee9ce8, 1736830},
      {"zlib", DeflateLibrary::kZlib, 0x4c15709b, 1747103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string gzip = compress(input, {.workers = 2, .library = c.library}, 1 << 16);
    ASSERT_TRUE(SameBytes(Gunzip(gzip), input));
    // A stored block carries its input as it is.
    EXPECT_NE(gzip.find(storedChunk.substr(1000, 4096)), std::string::npos);
    EXPECT_EQ(gzip.size(), c.size);
    EXPECT_EQ(crc32_z(0, reinterpret_cast<const Bytef*>(gzip.data()), gzip.size()), c.crc);
  }
}

class FailingSink final : public util::ByteSink {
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

TEST_P(GzipWriterTest, ReportsTheSinkFailureAndStaysFailed) {
  for (const unsigned workers : {1u, 2u}) {
    SCOPED_TRACE(workers);
    FailingSink sink(100);
    GzipWriter gzip(sink, options(workers, 4096));
    const std::string input = LineText(1 << 20);
    util::Result<> result;
    for (std::size_t at = 0; at < input.size() && result; at += 8192) {
      result = gzip.Write(std::string_view(input).substr(at, 8192));
    }
    if (result) result = gzip.Close();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), "disk full");
    EXPECT_EQ(gzip.Close().error().Message(), "disk full");
  }
}

std::string libraryName(const ::testing::TestParamInfo<DeflateLibrary>& library) {
  return library.param == DeflateLibrary::kZlib ? "Zlib" : "Default";
}

INSTANTIATE_TEST_SUITE_P(Libraries, GzipWriterTest, ::testing::Values(DeflateLibrary::kDefault, DeflateLibrary::kZlib),
                         libraryName);

}  // namespace
}  // namespace vardoutil
