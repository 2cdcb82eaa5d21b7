// Tests of the reader stack: peeking, gzip members and the tar header forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/extracting.h"
#include "testing/scratch_dir.h"
#include "testing/tar_building.h"
#include "vardoutil/tgz/buffered_reader.h"
#include "vardoutil/tgz/gzip_reader.h"
#include "vardoutil/tgz/memory_reader.h"
#include "vardoutil/tgz/tar_reader.h"

namespace vardoutil {
namespace {

using test_support::Gzip;
using test_support::TarBuilder;

// Feeds gzip and tar data built in memory to the readers and compares the decoded text, or the
// exact error message, with what is expected. The gunzip helper stacks a memory, a buffered and a
// gzip reader, while listTar puts a tar reader directly on memory and turns each entry into one
// line of text. Both drain their reader through readAll, and an error at any layer is returned
// unchanged, so the rejection tables can check messages from opening, header parsing and reading
// alike.
util::Result<std::string> readAll(Reader& reader) {
  std::string out;
  char buffer[700];
  for (;;) {
    TRY_ASSIGN(const std::size_t got, reader.Read(buffer));
    if (got == 0) return out;
    out.append(buffer, got);
  }
}

// The readers are declared from the bottom up, so the gzip reader is destroyed before the ones it
// reads from.
util::Result<std::string> gunzip(std::string_view data) {
  MemoryReader memory(data);
  BufferedReader buffered(memory);
  TRY_ASSIGN(auto gzip, GzipReader::Open(buffered));
  return readAll(*gzip);
}

// Every entry of a tar stream as "type name -> link (size) contents".
util::Result<std::vector<std::string>> listTar(std::string_view data) {
  MemoryReader memory(data);
  TarReader tar(memory);
  std::vector<std::string> out;
  for (;;) {
    TRY_ASSIGN(auto header, tar.Next());
    if (!header) return out;
    // A NUL flag would show as "@", so the expected lines with "0" and "5" also prove that the
    // reader replaces legacy flags.
    std::string line = std::string(1, header->typeflag == '\0' ? '@' : header->typeflag) + " " + header->name;
    if (!header->linkname.empty()) line += " -> " + header->linkname;
    // The contents belong to the current entry, so they have to be read before the next call of
    // Next.
    TRY_ASSIGN(const std::string contents, readAll(tar));
    line += " (" + std::to_string(header->size) + ") " + contents;
    out.push_back(line);
  }
}

TEST(BufferedReader, PeekDoesNotConsumeAndFailsShortOfInput) {
  // The length is given explicitly: two magic bytes, a space and "rest" make 7.
  MemoryReader memory(std::string_view("\x1f\x8b rest", 7));
  BufferedReader buffered(memory);
  ASSERT_EQ(buffered.Peek(2).value(), "\x1f\x8b");
  // Reading after the peek must still deliver the two bytes that were looked at.
  EXPECT_EQ(readAll(buffered).value(), std::string("\x1f\x8b rest", 7));

  // No byte and one byte are both too few for a peek of two.
  for (const std::string_view input : {std::string_view(), std::string_view("x")}) {
    MemoryReader shortMemory(input);
    BufferedReader shortBuffered(shortMemory);
    EXPECT_EQ(shortBuffered.Peek(2).error().Message(), "EOF");
  }
}

TEST(GzipReader, ReadsSeveralMembersAsOneStream) {
  const std::string big(100000, 'z');
  // The empty member in the middle must not look like the end, because readAll stops at the first
  // read of 0 bytes.
  EXPECT_EQ(gunzip(Gzip("hello ") + Gzip("") + Gzip(big)).value(), "hello " + big);
}

TEST(GzipReader, Rejects) {
  const std::string good = Gzip("some data to compress, some data to compress");
  std::string badCrc = good;
  // The trailer is 8 bytes, the CRC first and then the length, so this flips a bit in the first
  // CRC byte.
  badCrc[badCrc.size() - 8] ^= 1;
  std::string badMethod = good;
  // Byte 2 of the header names the compression method, and only 8, DEFLATE, is defined.
  badMethod[2] = 7;
  std::string badData = good;
  // The compressed data starts right after the 10-byte header.
  badData[10] = '\xff';  // a reserved block type
  // The cuts fall in different parts of a member: 5 bytes leave half a header, dropping 12 removes
  // the 8-byte trailer and 4 bytes of data, and dropping 3 leaves 5 bytes of trailer.
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  } const cases[] = {
      {"empty", "", "EOF"},
      {"not gzip", "plain text here", "invalid gzip header"},
      {"wrong method", badMethod, "invalid gzip header"},
      {"cut header", good.substr(0, 5), "unexpected EOF"},
      {"cut data", good.substr(0, good.size() - 12), "unexpected EOF"},
      {"cut trailer", good.substr(0, good.size() - 3), "unexpected EOF"},
      {"corrupt data", badData, "invalid gzip data: invalid block type"},
      {"wrong checksum", badCrc, "invalid gzip checksum"},
      {"garbage after a member", good + "garbage!!!", "invalid gzip header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = gunzip(c.input);
    // Asserted rather than expected, since a successful result has no error to read below.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), c.want);
  }
}

TEST(TarReader, MergesLongNamesAndPaxRecords) {
  // The name has 251 characters, and its last part alone has 130, so it fits neither the 100-byte
  // name field nor a split with the prefix field.
  const std::string longName = std::string(120, 'n') + "/" + std::string(130, 'm');
  const std::string longLink = std::string(150, 'l');
  TarBuilder tar;
  // Each override must reach only the next real entry: "sized" shows its own name after the long
  // ones. The GNU name and link records both apply to the same entry. An empty PAX value cancels
  // the earlier one, so "reset" keeps its header name instead of "a".
  tar.AddPax({{"path", longName}, {"linkpath", longLink}, {"mtime", "1.5"}, {"uname", "who"}})
      .Add(test_support::Symlink("short", "x"))
      .AddGnuLong('L', "gnu/" + longName)
      .AddGnuLong('K', "gnu/" + longLink)
      .Add(test_support::HardLink("cut", "cut"))
      .AddPax({{"size", "3"}})
      .Add(test_support::File("sized", "abc"))
      .AddPax({{"path", "a"}, {"path", ""}})
      .Add(test_support::File("reset", "r"));
  EXPECT_EQ(listTar(tar.Finish()).value(), (std::vector<std::string>{
                                                "2 " + longName + " -> " + longLink + " (0) ",
                                                "1 gnu/" + longName + " -> gnu/" + longLink + " (0) ",
                                                "0 sized (3) abc",
                                                "0 reset (1) r",
                                            }));
}

TEST(TarReader, ReadsHeaderVariants) {
  TarBuilder tar;
  // The ustar prefix field holds the front of a long name.
  auto split = TarBuilder::Header(test_support::File("file.txt", "p"));
  std::memcpy(split.prefix, "deep/dir", 8);
  // Finalize comes after the edit because the checksum covers the whole header, the changed field
  // included.
  tar::Finalize(split);
  // One byte of contents and 511 of padding fill a 512-byte block.
  tar.Block(split).Raw(std::string("p").append(511, '\0'));
  // Legacy NUL type flags: a directory by its trailing "/", a file otherwise.
  tar.Add(test_support::Typed("old-dir/", '\0')).Add(test_support::Typed("old-file", '\0', "o"));
  // Base-256 size.
  auto binary = TarBuilder::Header(test_support::File("binary-size"));
  std::memset(binary.size, 0, sizeof(binary.size));
  // The high bit of the first byte marks the binary form; the remaining bytes are a big-endian
  // number, here 2.
  binary.size[0] = '\x80';
  binary.size[11] = 2;
  tar::Finalize(binary);
  tar.Block(binary).Raw(std::string("bb").append(510, '\0'));
  // A checksum summed over signed bytes, as some old writers did.
  auto signedSum = TarBuilder::Header(test_support::File("caf\xc3\xa9", "s"));
  long sum = 0;
  // The checksum field counts as eight spaces while the sum is taken.
  std::memset(signedSum.checksum, ' ', sizeof(signedSum.checksum));
  // The two bytes of the accented letter count as 195 + 169 = 364 unsigned but as -61 - 87 = -148
  // signed, so the two sums differ by 512. Finalize is not called afterwards, as it would replace
  // this sum.
  for (std::size_t i = 0; i < sizeof(signedSum); ++i) sum += reinterpret_cast<const signed char*>(&signedSum)[i];
  tar::PutOctal(signedSum.checksum, 7, static_cast<std::uint64_t>(sum));
  tar.Block(signedSum).Raw(std::string("s").append(511, '\0'));
  // Header-only types carry no contents whatever their size says.
  auto dirWithSize = TarBuilder::Header(test_support::Dir("dir"));
  // The size says 100 but no contents follow; the entry must be listed with size 0.
  tar::PutOctal(dirWithSize.size, sizeof(dirWithSize.size), 100);
  tar::Finalize(dirWithSize);
  tar.Block(dirWithSize);
  EXPECT_EQ(listTar(tar.Finish()).value(), (std::vector<std::string>{
                                                "0 deep/dir/file.txt (1) p",
                                                "5 old-dir/ (0) ",
                                                "0 old-file (1) o",
                                                "0 binary-size (2) bb",
                                                "0 caf\xc3\xa9 (1) s",
                                                "5 dir (0) ",
                                            }));
}

TEST(TarReader, PassesOverUnreadContentsAndSparseExtensions) {
  // The contents of 600 bytes take two blocks with 424 bytes of padding, and the extension block
  // stands between header and contents. A reader that missed it would look for the next header one
  // block too early.
  auto sparse = TarBuilder::Header(test_support::Typed("sparse", 'S', std::string(600, 'q')));
  reinterpret_cast<char*>(&sparse)[482] = 1;  // one extension block follows
  tar::Finalize(sparse);
  // All zero, so it announces no further extension block.
  std::string extension(512, '\0');
  TarBuilder tar;
  // These 1000 bytes are never read, so Next has to pass over them and the 24 bytes of padding by
  // itself.
  tar.Add(test_support::File("skipped", std::string(1000, 'k')))
      .Block(sparse)
      .Raw(extension)
      .Raw(std::string(600, 'q').append(424, '\0'))
      .Add(test_support::File("after", "ok"));
  const std::string bytes = tar.Finish();
  MemoryReader memory(bytes);
  TarReader reader(memory);
  std::vector<std::string> names;
  for (;;) {
    auto header = reader.Next();
    ASSERT_TRUE(header) << header.error().Message();
    if (!*header) break;
    names.push_back(std::string(1, (*header)->typeflag) + " " + (*header)->name);
    if ((*header)->name == "after") {
      EXPECT_EQ(readAll(reader).value(), "ok");
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"0 skipped", "S sparse", "0 after"}));
  // Asking again after the end gives no entry once more, not an error.
  EXPECT_FALSE(reader.Next().value());
}

TEST(TarReader, EndsAtZeroBlockOrCleanEndOfInput) {
  // Bytes gives the entry without an end marker, so the input stops cleanly where a header could
  // start.
  const std::string one = TarBuilder().Add(test_support::File("f", "x")).Bytes();
  EXPECT_EQ(listTar(one).value(), std::vector<std::string>{"0 f (1) x"});
  EXPECT_EQ(listTar("").value(), std::vector<std::string>{});
  // A single zero block is enough to end the archive, and what follows it is not parsed.
  EXPECT_EQ(listTar(one + std::string(512, '\0') + "trailing junk").value(),
            std::vector<std::string>{"0 f (1) x"});
}

TEST(TarReader, Rejects) {
  // A 512-byte header and 1024 bytes of padded contents, so a cut at 700 leaves 188 of the 1000
  // bytes.
  const std::string first = TarBuilder().Add(test_support::File("first", std::string(1000, 'c'))).Bytes();
  auto badSum = TarBuilder::Header(test_support::File("damaged"));
  // Changed after the checksum was made and not finalized again; the message therefore quotes the
  // name as "Damaged".
  badSum.name[0] = 'D';
  auto badSize = TarBuilder::Header(test_support::File("sized"));
  std::memcpy(badSize.size, "12x45", 5);
  // With a valid checksum the header gets as far as the size, where the "x" is not an octal digit.
  tar::Finalize(badSize);
  std::string pax = TarBuilder().AddPax({{"path", "ok"}}).Bytes();
  // Offset 512 is the first byte after the PAX header block. The record "11 path=ok" with its
  // newline is 11 bytes long, and now claims 91.
  pax[512] = '9';  // the first record's length no longer matches
  // 2097152 characters; the expected message counts one byte more for the record.
  const std::string hugeName(2 << 20, 'h');
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  } const cases[] = {
      {"cut contents", first.substr(0, 700), "read \"first\": unexpected EOF"},
      {"cut header", first + std::string(100, 'x'), "read tar header after \"first\": unexpected EOF"},
      {"cut first header", std::string(100, 'x'), "read tar header: unexpected EOF"},
      {"bad checksum", TarBuilder().Block(badSum).Finish(),
       "invalid tar header for \"Damaged\": checksum mismatch"},
      {"bad size", TarBuilder().Block(badSize).Finish(), "invalid tar header for \"sized\": bad size"},
      {"bad PAX record", pax + TarBuilder().Add(test_support::File("x")).Finish(),
       "invalid PAX record in tar header \"PaxHeaders/entry\""},
      {"NUL in PAX path", TarBuilder().AddPax({{"path", std::string("a\0b", 3)}}).Finish(),
       "invalid PAX record in tar header \"PaxHeaders/entry\""},
      {"PAX header then end", TarBuilder().AddPax({{"path", "x"}}).Bytes(),
       "read tar header: unexpected EOF"},
      {"oversized long name", TarBuilder().AddGnuLong('L', hugeName).Finish(),
       "tar header \"././@LongLink\" too large: 2097153 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = listTar(c.input);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), c.want);
  }
}

}  // namespace
}  // namespace vardoutil
