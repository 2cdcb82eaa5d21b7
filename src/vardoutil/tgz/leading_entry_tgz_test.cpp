// LeadingEntryTgz: the tar stream inside equals the one TarWriter writes for the same entries whatever the
// first entry's size (empty, one block, across stored blocks and flushes), the gzip member checks out with
// zlib and with gzip itself, and a header that needs more than one block is refused.
#include "vardoutil/tgz/leading_entry_tgz.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testing/commands.h"
#include "testing/files.h"
#include "testing/scratch_dir.h"
#include "testing/tar_reading.h"
#include "util/byte_sink.h"

namespace vardoutil {
namespace {

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

const TarEntry kFirst{.name = "app.tgz", .mode = 0644, .mtime = 1700000000};
const TarEntry kSecond{.name = "LICENSE", .mode = 0600, .size = 6, .mtime = 1700000001};

// The tar stream TarWriter writes for the first entry holding contents, then the second entry.
std::string expectedTar(const std::string& contents) {
  util::StringSink sink;
  TarWriter tar(sink);
  TarEntry first = kFirst;
  first.size = contents.size();
  EXPECT_TRUE(tar.WriteHeader(first));
  EXPECT_TRUE(tar.Write(contents));
  EXPECT_TRUE(tar.WriteHeader(kSecond));
  EXPECT_TRUE(tar.Write("terms\n"));
  EXPECT_TRUE(tar.Close());
  return sink.Data();
}

TEST(LeadingEntryTgzTest, HoldsTheTarStreamTarWriterWrites) {
  test_support::ScratchDir dir;
  const std::size_t sizes[] = {0, 1, 511, 512, 65535, 65536, 200000, (3 << 20) + 17};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string contents = randomBytes(size, static_cast<unsigned>(size));
    const auto path = dir.Path() / "out.tgz";
    auto file = OsFile::Create(path);
    ASSERT_TRUE(file);
    LeadingEntryTgz tgz(*file, {.workers = 2, .chunkSize = 4096});
    // In uneven pieces, as a compressor hands them on.
    for (std::size_t at = 0; at < size; at += 7919) {
      ASSERT_TRUE(tgz.Write(std::string_view(contents).substr(at, 7919)));
    }
    ASSERT_TRUE(tgz.EndLeadingEntry(kFirst));
    TarWriter tar(tgz.Rest());
    ASSERT_TRUE(tar.WriteHeader(kSecond));
    ASSERT_TRUE(tar.Write("terms\n"));
    ASSERT_TRUE(tar.Close());
    ASSERT_TRUE(tgz.Close());
    ASSERT_TRUE(file->Close());

    EXPECT_TRUE(test_support::Gunzip(test_support::ReadFile(path)) == expectedTar(contents));
    if (test_support::HaveTool("gzip")) {
      const auto checked = test_support::RunCommand("gzip -t " + test_support::ShellQuote(path.string()));
      EXPECT_EQ(checked.status, 0) << checked.output;
    }
  }
}

TEST(LeadingEntryTgzTest, RefusesAHeaderOfMoreThanOneBlock) {
  test_support::ScratchDir dir;
  auto file = OsFile::Create(dir.Path() / "out.tgz");
  ASSERT_TRUE(file);
  LeadingEntryTgz tgz(*file);
  ASSERT_TRUE(tgz.Write("abc"));
  TarEntry entry = kFirst;
  entry.name = std::string(150, 'n');
  EXPECT_FALSE(tgz.EndLeadingEntry(entry));
  EXPECT_FALSE(tgz.Close());
}

}  // namespace
}  // namespace vardoutil
