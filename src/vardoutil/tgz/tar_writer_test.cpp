// TarWriter: the ustar header fields, the PAX records for what ustar cannot hold, and the framing of
// contents (padding, end marker, wrong-sized entries).
#include "vardoutil/tgz/tar_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "testing/bytes.h"
#include "testing/commands.h"
#include "testing/scratch_dir.h"
#include "testing/tar_reading.h"
#include "util/byte_sink.h"
#include "vardoutil/tgz/tar_format.h"

namespace vardoutil {
namespace {

using test_support::ReadTar;

// Checks the writer at two levels: the exact bytes EncodeTarHeader returns, and the stream
// TarWriter leaves in a StringSink. Header blocks are copied out by index and their fields
// compared either raw, NULs included, or as parsed text. Finished archives are also read back, by
// the shared ReadTar helper and by Python's tarfile, so that agreement does not rest on this
// library's own parsing alone. The tests that need Python skip that part where it is not
// installed.
tar::UstarHeader headerAt(const std::string& blocks, std::size_t block) {
  tar::UstarHeader header;
  std::memcpy(&header, blocks.data() + block * tar::kBlockSize, sizeof(header));
  return header;
}

// Keeps the NULs, unlike FieldText, so the terminator and the unused rest of a field are compared
// too.
std::string field(const char* data, std::size_t size) { return std::string(data, size); }

TEST(TarWriterTest, WritesUstarFieldsForEveryEntry) {
  const auto blocks = EncodeTarHeader({.name = "ui/images/icon_64.png",
                                       .type = tar::type::kRegular,
                                       .mode = 04755,
                                       .size = 1234,
                                       .mtime = 1700000000});
  ASSERT_TRUE(blocks);
  ASSERT_EQ(blocks->size(), tar::kBlockSize);
  const tar::UstarHeader h = headerAt(*blocks, 0);
  EXPECT_EQ(tar::FieldText(h.name, sizeof(h.name)), "ui/images/icon_64.png");
  // The length is passed because a string built from the bare literal would stop at its first NUL.
  EXPECT_EQ(field(h.mode, 8), std::string("0004755\0", 8));
  EXPECT_EQ(field(h.uid, 8), std::string("0000000\0", 8));
  EXPECT_EQ(field(h.gid, 8), std::string("0000000\0", 8));
  // 1234 is 2322 in octal, filled with zeros to eleven digits and closed by a NUL.
  EXPECT_EQ(field(h.size, 12), std::string("00000002322\0", 12));
  EXPECT_EQ(field(h.mtime, 12), std::string("14524770400\0", 12));
  EXPECT_EQ(h.typeflag, '0');
  EXPECT_EQ(field(h.magic, 6), std::string("ustar\0", 6));
  EXPECT_EQ(field(h.version, 2), "00");
  EXPECT_EQ(field(h.uname, 32), std::string(32, '\0'));
  EXPECT_EQ(field(h.gname, 32), std::string(32, '\0'));
  EXPECT_EQ(field(h.devmajor, 8), std::string("0000000\0", 8));
  EXPECT_EQ(field(h.devminor, 8), std::string("0000000\0", 8));
  EXPECT_EQ(field(h.linkname, 100), std::string(100, '\0'));
  EXPECT_TRUE(tar::ChecksumMatches(h));

  // Only regular files carry a size, whatever the entry says.
  const auto dir = EncodeTarHeader({.name = "ui", .type = tar::type::kDirectory, .mode = 0755, .size = 4096});
  // The 4096 given for the directory must not reach the header: a reader would skip that many
  // bytes of contents that never follow.
  ASSERT_TRUE(dir);
  EXPECT_EQ(field(headerAt(*dir, 0).size, 12), std::string("00000000000\0", 12));
}

TEST(TarWriterTest, UsesThePrefixOrAPaxHeaderForWhatTheNameFieldCannotHold) {
  // 172 bytes with slashes at 60 and 121. The search for a cut runs down from the end of the
  // prefix field and meets 121 first, which leaves the 50 r's as the name.
  const std::string splittable = std::string(60, 'p') + "/" + std::string(60, 'q') + "/" + std::string(50, 'r');
  // Two bytes for one letter and 89 more make 91, the length at which counting the record's own
  // digits takes it from two digits to three.
  const std::string nonAscii91 = "\xc3\xa9" + std::string(89, 'a');
  struct Case {
    const char* name;
    // Fields a case leaves out keep the defaults of TarEntry, so an entry without a type is a
    // regular file.
    TarEntry entry;
    std::string wantRecords;  // empty: no extended header
    // Each byte of a non-ASCII letter becomes its own "_", so one two-byte letter shows as two.
    std::string wantName;     // the entry header's name field
    std::string wantPrefix;
  } const cases[] = {
      {"name of exactly 100 bytes", {.name = std::string(100, 'n')}, "", std::string(100, 'n'), ""},
      {"split at the last fitting slash", {.name = splittable}, "", std::string(50, 'r'), splittable.substr(0, 121)},
      {"element too long to split",
       {.name = "dir/" + std::string(120, 'a')},
       "134 path=dir/" + std::string(120, 'a') + "\n",
       "dir/" + std::string(96, 'a'),
       ""},
      {"non-ASCII name", {.name = "\xc3\xbc.txt"}, "15 path=\xc3\xbc.txt\n", "__.txt", ""},
      {"record length gains a digit", {.name = nonAscii91}, "101 path=" + nonAscii91 + "\n", "__" + nonAscii91.substr(2), ""},
      {"link target over 100 bytes",
       {.name = "l", .type = tar::type::kSymlink, .linkTarget = std::string(101, 't')},
       "115 linkpath=" + std::string(101, 't') + "\n",
       "l",
       ""},
      {"time before 1970", {.name = "old", .mtime = -1}, "12 mtime=-1\n", "old", ""},
      {"time beyond eleven octal digits", {.name = "late", .mtime = 8589934592}, "20 mtime=8589934592\n", "late", ""},
      {"size of 8 GiB", {.name = "big", .size = 8589934592}, "19 size=8589934592\n", "big", ""},
      {"several records in key order",
       {.name = "dir/" + std::string(120, 'b'), .type = tar::type::kSymlink, .mtime = -5,
        .linkTarget = "\xc3\xa9"},
       "15 linkpath=\xc3\xa9\n12 mtime=-5\n134 path=dir/" + std::string(120, 'b') + "\n",
       "dir/" + std::string(96, 'b'),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto blocks = EncodeTarHeader(c.entry);
    ASSERT_TRUE(blocks) << blocks.error().Message();
    std::size_t own = 0;
    if (!c.wantRecords.empty()) {
      // One block for the extended header, one for the records, one for the entry itself. This
      // holds while a case's records fit in 512 bytes; the longest here, with three records, take
      // 161.
      ASSERT_EQ(blocks->size(), 3 * tar::kBlockSize);
      const tar::UstarHeader pax = headerAt(*blocks, 0);
      EXPECT_EQ(pax.typeflag, 'x');
      EXPECT_TRUE(tar::ChecksumMatches(pax));
      // The size counts the records without their padding.
      EXPECT_EQ(tar::ParseNumber(pax.size, sizeof(pax.size)), static_cast<std::int64_t>(c.wantRecords.size()));
      EXPECT_EQ(blocks->substr(tar::kBlockSize, c.wantRecords.size()), c.wantRecords);
      // The entry's own header is the third block, counted from 0.
      own = 2;
    } else {
      ASSERT_EQ(blocks->size(), tar::kBlockSize);
    }
    const tar::UstarHeader h = headerAt(*blocks, own);
    EXPECT_EQ(tar::FieldText(h.name, sizeof(h.name)), c.wantName);
    EXPECT_EQ(tar::FieldText(h.prefix, sizeof(h.prefix)), c.wantPrefix);
    EXPECT_TRUE(tar::ChecksumMatches(h));
  }
}

TEST(TarWriterTest, PadsContentsAndEndsWithTwoZeroBlocks) {
  util::StringSink sink;
  TarWriter writer(sink);
  ASSERT_TRUE(writer.WriteHeader({.name = "a", .mode = 0644, .size = 700}));
  // The contents come in two pieces, to show that the count runs across calls.
  ASSERT_TRUE(writer.Write(std::string(300, 'x')));
  ASSERT_TRUE(writer.Write(std::string(400, 'y')));
  // This call also writes the 324 bytes of padding that the 700 bytes of "a" still lack.
  ASSERT_TRUE(writer.WriteHeader({.name = "d", .type = tar::type::kDirectory, .mode = 0755}));
  ASSERT_TRUE(writer.WriteHeader({.name = "e", .mode = 0600}));
  ASSERT_TRUE(writer.Close());
  // Header and padded contents of "a", the headers of "d" and "e", then the end marker.
  ASSERT_EQ(sink.Data().size(), 512u + 1024 + 512 + 512 + 1024);
  EXPECT_EQ(sink.Data().substr(512 + 700, 324), std::string(324, '\0'));
  const auto entries = ReadTar(sink.Data());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].contents, std::string(300, 'x') + std::string(400, 'y'));
  EXPECT_EQ(entries[1].name, "d");
  EXPECT_EQ(entries[2].size, 0u);
}

TEST(TarWriterTest, RefusesContentsThatDoNotMatchTheHeader) {
  {
    util::StringSink sink;
    TarWriter writer(sink);
    ASSERT_TRUE(writer.WriteHeader({.name = "f", .size = 3}));
    // Four bytes against a size of three: the piece is refused as a whole, not cut to fit.
    const auto result = writer.Write("abcd");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), "tar entry \"f\": contents longer than the 3 bytes in its header");
  }
  {
    util::StringSink sink;
    TarWriter writer(sink);
    ASSERT_TRUE(writer.WriteHeader({.name = "f", .size = 5}));
    ASSERT_TRUE(writer.Write("ab"));
    // The refused header changes nothing in the writer, so Close below still names "f" and the
    // same 3 bytes.
    const auto next = writer.WriteHeader({.name = "g"});
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().Message(), "tar entry \"f\": 3 bytes of contents missing");
    const auto close = writer.Close();
    ASSERT_FALSE(close);
    EXPECT_EQ(close.error().Message(), "tar entry \"f\": 3 bytes of contents missing");
    // No end marker after an incomplete entry: the stream must not pass for a whole archive.
    EXPECT_EQ(sink.Data().size(), 512u + 2);
  }
  // The explicit length keeps the NUL and the "b" after it in the name.
  const auto nul = EncodeTarHeader({.name = std::string("a\0b", 3)});
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().Message(), "tar entry \"a\\x00b\": names cannot hold a NUL byte");
}

TEST(TarWriterTest, PythonTarfileReadsThePaxValues) {
  if (!test_support::HaveTool("python3")) GTEST_SKIP() << "python3 not available";
  util::StringSink sink;
  TarWriter writer(sink);
  // Between them the entries need path, mtime and linkpath records, and the first two need two
  // records each.
  const TarEntry entries[] = {
      {.name = "dir/" + std::string(120, 'a'), .mode = 0644, .size = 2, .mtime = -1},
      {.name = "\xc3\xbc.txt", .mode = 0600, .size = 2, .mtime = 8589934592},
      {.name = "link", .type = tar::type::kSymlink, .mode = 0777, .linkTarget = std::string(150, 't')},
  };
  for (const TarEntry& entry : entries) {
    ASSERT_TRUE(writer.WriteHeader(entry));
    // The link has no contents, so the next call after its header is Close.
    if (entry.size > 0) {
      ASSERT_TRUE(writer.Write("hi"));
    }
  }
  ASSERT_TRUE(writer.Close());
  const std::string path = ::testing::TempDir() + "ostrel_pax_test.tar";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(path, std::ios::binary) << sink.Data();
  const auto listing = test_support::RunCommand(
      "python3 -c 'import sys, tarfile\n"
      "for m in tarfile.open(sys.argv[1]):\n"
      "    print(m.name, m.type.decode(), int(m.mtime), m.size, m.linkname)' " +
      test_support::ShellQuote(path));
  EXPECT_EQ(listing.status, 0);
  // Python prints the type flag, 0 for a file and 2 for a symbolic link. The lines of the two
  // files end in a space because their link name is empty.
  EXPECT_EQ(listing.output, "dir/" + std::string(120, 'a') + " 0 -1 2 \n" +
                                "\xc3\xbc.txt 0 8589934592 2 \n" + "link 2 0 0 " + std::string(150, 't') + "\n");
  std::remove(path.c_str());
}

// The size field app.tgz's one header block carries from 8 GiB on: our reader and Python's tarfile read it
// back (its contents are not needed for the header).
TEST(TarWriterTest, Base256SizesReadBack) {
  // 9663688761, above the limit of 8589934592 (8 to the power 11) that eleven octal digits can
  // express.
  constexpr std::uint64_t kSize = (std::uint64_t{9} << 30) + 12345;
  // Encoded with size 0 so that the result is a single ustar block without PAX records; the real
  // size is put in below.
  auto header = EncodeTarHeader({.name = "app.tgz", .mode = 0644, .size = 0, .mtime = 1700000000});
  ASSERT_TRUE(header);
  tar::UstarHeader block{};
  std::memcpy(&block, header->data(), sizeof(block));
  tar::PutBase256(block.size, sizeof(block.size), kSize);
  // Changing the size field makes the checksum from EncodeTarHeader stale, so it has to be
  // computed again.
  tar::Finalize(block);
  EXPECT_EQ(tar::ParseNumber(block.size, sizeof(block.size)), static_cast<std::int64_t>(kSize));
  EXPECT_TRUE(tar::ChecksumMatches(block));
  // Skipping this late lets the checks above run on machines without Python.
  if (!test_support::HaveTool("python3")) GTEST_SKIP() << "python3 not available";
  const std::string path = ::testing::TempDir() + "ostrel_base256_test.block";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(&block), sizeof(block));
  // frombuf parses a lone header block, so the file needs neither contents nor an end marker.
  const auto listing = test_support::RunCommand(
      "python3 -c 'import sys, tarfile\n"
      "m = tarfile.TarInfo.frombuf(open(sys.argv[1], \"rb\").read(), \"utf-8\", \"strict\")\n"
      "print(m.name, m.size)' " +
      test_support::ShellQuote(path));
  EXPECT_EQ(listing.output, "app.tgz " + std::to_string(kSize) + "\n");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace vardoutil
