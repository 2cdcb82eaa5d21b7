// Tests of the extractor that every platform runs: entry types, gzip or plain input, and confinement.
#include "vardoutil/tgz/extract.h"

#include <gtest/gtest.h>

#include "testing/extracting.h"
#include "testing/scratch_dir.h"
#include "testing/tar_building.h"
#include "vardoutil/tgz/file_reader.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;
using test_support::Dir;
using test_support::ExtractBytes;
using test_support::File;
using test_support::HardLink;
using test_support::ListTree;
using test_support::ReadFile;
using test_support::TarBuilder;
using test_support::Typed;

using Lines = std::vector<std::string>;

// Each test builds a tar archive in memory, extracts it below a fresh scratch directory through
// ExtractBytes or ExtractTarGz, then compares the resulting tree or the exact error text. The
// first test runs one archive both plain and gzipped and expects the same tree. Later ones cover
// an empty archive, opening by path, damaged input, a cut inside an entry, and names or link
// targets that leave the destination. Failing archives are also checked for what stays on disk:
// entries before the bad one are kept.
TEST(Extract, RestoresFilesDirectoriesAndHardLinks) {
  test_support::ScratchDir scratch;
  // Neither "out" nor "deeper" exists at first, so the extractor has to create the whole chain of
  // parents.
  const fs::path out = scratch.Path() / "out" / "deeper";
  const std::string archive = TarBuilder()
                                  .Add(Dir("top/"))
                                  .Add(File("top/a/f", "first"))
                                  .Add(File("./top/x/../b", "cleaned"))
                                  .Add(HardLink("l", "top/a/f"))
                                  .Add(File("top/a/f", "rewritten"))
                                  .Add(Typed("fifo", '6'))
                                  .Add(Typed("chr", '3'))
                                  .Add(Typed("global", 'g', "13 path=zzz\n"))
                                  .Add(Typed("vendor", 'V', "label"))
                                  .Add(Dir("./"))
                                  .Finish();
  // The rewrite truncates the file in place, so the hard link sees it too.
  const Lines want = {"d top", "d top/a", "f l=rewritten", "f top/a/f=rewritten", "f top/b=cleaned"};
  struct Case {
    const char* name;
    std::string input;
  } const cases[] = {{"plain", archive}, {"gzip", test_support::Gzip(archive)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the second pass could succeed on the files the first one left behind.
    fs::remove_all(out);
    const auto result = ExtractBytes(c.input, out);
    ASSERT_TRUE(result) << result.error().Message();
    // The comparison is exact, so it also proves absences: the fifo, device, global header and
    // vendor entries leave nothing, and "top/x" is not created, because "./top/x/../b" is reduced
    // to "top/b" beforehand. "top/a" appears although it has no entry of its own.
    EXPECT_EQ(ListTree(out), want);
  }
}

// The destination is not created up front; an archive without entries succeeds and leaves no
// directory.
TEST(Extract, EmptyArchiveCreatesNothing) {
  test_support::ScratchDir scratch;
  const fs::path out = scratch.Path() / "out";
  ASSERT_TRUE(ExtractBytes(TarBuilder().Finish(), out));
  EXPECT_FALSE(fs::exists(out));
}

TEST(Extract, ExtractTarGzOpensByPath) {
  test_support::ScratchDir scratch;
  test_support::WriteFile(scratch.Path() / "a.tgz", test_support::Gzip(TarBuilder().Add(File("f", "x")).Finish()));
  ASSERT_TRUE(ExtractTarGz(scratch.Path() / "a.tgz", scratch.Path() / "out"));
  EXPECT_EQ(ReadFile(scratch.Path() / "out" / "f"), "x");

  // Just the start of the message is compared, since the reason after it comes from the operating
  // system.
  const auto missing = ExtractTarGz(scratch.Path() / "missing.tgz", scratch.Path() / "out");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("open ")) << missing.error().Message();
}

TEST(Extract, InputFailures) {
  std::string brokenGzip = test_support::Gzip(TarBuilder().Add(File("f", "x")).Finish());
  // Copied before the flag byte is changed, so this one keeps a valid header and fails later than
  // brokenGzip does.
  std::string corrupt = brokenGzip;
  brokenGzip[3] = '\xe0';  // reserved flag bits
  // Index 12 lies past the ten fixed header bytes, so the damage is not in the part that
  // identifies the data as gzip.
  corrupt[12] ^= 0x55;
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  } const cases[] = {
      {"empty file", "", "EOF"},
      {"one byte", "\x1f", "EOF"},
      {"broken gzip header", brokenGzip, "gzip failed: invalid gzip header"},
      {"cut gzip header", "\x1f\x8b\x08", "gzip failed: unexpected EOF"},
      {"text file", "just some text that is no archive", "read tar header: unexpected EOF"},
  };
  // The wording shows how far the input got: under two bytes it is a bare "EOF", after the gzip
  // magic the error gets a "gzip failed" prefix, and other data is taken for plain tar, where 33
  // characters of text are too short for one 512-byte header.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir scratch;
    const auto result = ExtractBytes(c.input, scratch.Path() / "out");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), c.want);
  }
  test_support::ScratchDir scratch;
  // No message is compared, because the reason depends on what the flipped bits turn the
  // compressed data into.
  EXPECT_FALSE(ExtractBytes(corrupt, scratch.Path() / "out"));
}

TEST(Extract, StopsAtTruncationKeepingEarlierEntries) {
  test_support::ScratchDir scratch;
  const fs::path out = scratch.Path() / "out";
  const std::string archive =
      TarBuilder().Add(File("kept", "k")).Add(File("cut", std::string(2000, 'c'))).Finish();
  // "kept" fills bytes 0 to 1023 (header and padded data) and the header of "cut" ends at 1536, so
  // 1800 bytes leave 264 of its 2000. The gzip stream around them is complete; the cut is found by
  // the tar layer, which names the entry.
  const auto result = ExtractBytes(test_support::Gzip(archive.substr(0, 1800)), out);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "read \"cut\": unexpected EOF");
  EXPECT_EQ(ReadFile(out / "kept"), "k");
}

TEST(Extract, RefusesNamesLeavingTheDestination) {
  // The 150 letters exceed the 100-byte name field of a tar header, hence the GNU long name
  // record. The path goes two levels down and three up, ending one level above the destination.
  const std::string longEscape = "a/" + std::string(150, 'b') + "/../../../escaped";
  struct Case {
    const char* name;
    std::string archive;
    std::string want;
  } const cases[] = {
      {"dot-dot", TarBuilder().Add(File("../x", "bad")).Finish(),
       R"(unsafe tar entry "../x": path leads outside the destination)"},
      {"climbing back", TarBuilder().Add(File("a/../../x", "bad")).Finish(),
       R"(unsafe tar entry "a/../../x": path leads outside the destination)"},
      {"absolute", TarBuilder().Add(File("/etc/x", "bad")).Finish(),
       R"(unsafe tar entry "/etc/x": path leads outside the destination)"},
      {"absolute directory", TarBuilder().Add(Dir("/tmp/x")).Finish(),
       R"(unsafe tar entry "/tmp/x": path leads outside the destination)"},
      {"PAX path", TarBuilder().AddPax({{"path", "../pax"}}).Add(File("innocent", "bad")).Finish(),
       R"(unsafe tar entry "../pax": path leads outside the destination)"},
      {"GNU long name", TarBuilder().AddGnuLong('L', longEscape).Add(File("innocent", "bad")).Finish(),
       "unsafe tar entry \"" + longEscape + "\": path leads outside the destination"},
      {"hard link to outside", TarBuilder().Add(HardLink("l", "../secret")).Finish(),
       R"(unsafe tar entry "l": link target "../secret" leads outside the destination)"},
      {"hard link to absolute", TarBuilder().Add(HardLink("l", "/etc/passwd")).Finish(),
       R"(unsafe tar entry "l": link target "/etc/passwd" leads outside the destination)"},
      {"PAX link path", TarBuilder().AddPax({{"linkpath", "../../secret"}}).Add(HardLink("l", "ok")).Finish(),
       R"(unsafe tar entry "l": link target "../../secret" leads outside the destination)"},
      {"file named as the destination", TarBuilder().Add(File("./", "x")).Finish(),
       R"(unsafe tar entry "./": it would replace the destination)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir scratch;
    const fs::path out = scratch.Path() / "out";
    // A real file where "../secret" points, so that a hard link to it could succeed if the target
    // were not refused.
    test_support::WriteFile(scratch.Path() / "secret", "s");
    // A harmless entry goes first, to show that extraction had begun when the bad entry stopped
    // it. The cases are already finished archives, so Bytes is called here and not Finish.
    const std::string archive = TarBuilder().Add(File("before", "b")).Raw(c.archive).Bytes();
    const auto result = ExtractBytes(archive, out);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), c.want);
    EXPECT_EQ(ListTree(out), Lines{"f before=b"});
    // Listing the parent as well shows that nothing landed beside the destination and that
    // "secret" kept its content.
    EXPECT_EQ(ListTree(scratch.Path()), (Lines{"d out", "f out/before=b", "f secret=s"}));
  }
}

}  // namespace
}  // namespace vardoutil
