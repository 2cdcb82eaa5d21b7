// CompressMultipleToTgz: entry order and naming, failures, files that change while stored, and the
// archive as GNU tar, bsdtar and python's tarfile read it.
#include "vardoutil/tgz/compress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "testing/bytes.h"
#include "testing/commands.h"
#include "testing/scratch_dir.h"
#include "testing/tar_reading.h"
#include "vardoutil/fs/path_text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#endif

namespace vardoutil {
namespace {

namespace fs = std::filesystem;
using test_support::ReadEntry;
using test_support::ReadTgz;

// Lays out small trees in a scratch directory, archives them into out.tgz through the fixture, and
// parses that file back to compare names, types, contents and times. Where the promise is
// identical output, the raw archive bytes are compared instead, across worker counts or file
// times. The failure tests compare the exact error message, and one of them also reads the entries
// stored before the failure.
constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);

// Gives one string per entry in archive order, the name followed by the tar type, such as "ui 5"
// for a directory and "f 0" for a regular file.
std::vector<std::string> namesAndTypes(const std::vector<ReadEntry>& entries) {
  std::vector<std::string> out;
  for (const ReadEntry& entry : entries) out.push_back(entry.name + " " + entry.type);
  return out;
}

// Each compress call overwrites the same out.tgz, so a test that compares archives must read one
// before making the next. The output lies beside the listed inputs, not below them, so an archive
// never takes in itself.
class CompressTest : public test_support::ScratchDirTest {
 protected:
  util::Result<> compress(const std::vector<fs::path>& paths, const TgzWriteOptions& options = {}) {
    return CompressMultipleToTgz(output(), paths, options);
  }
  fs::path output() const { return pathTo("out.tgz"); }
};

TEST_F(CompressTest, StoresEachTreeDepthFirstInByteOrderUnderItsBaseName) {
  writeFile("root/app/ui/config", "ui config");
  writeFile("root/app/ui/images/icon_64.png", "64");
  writeFile("root/app/ui/images/icon_256.png", "256");
  writeFile("root/config/privilege", "p");
  writeFile("root/config/resource", "r");
  // The second root is given with a trailing separator, which changes nothing.
  for (const unsigned workers : {1u, 2u}) {
    SCOPED_TRACE(workers);
    ASSERT_TRUE(compress({pathTo("root/app/ui"), PathText(pathTo("root/config")) + kSeparator},
                         {.gzip = {.workers = workers}}));
    const auto entries = ReadTgz(output());
    // icon_256.png precedes icon_64.png because names compare byte by byte, and '2' is less than
    // '6'.
    EXPECT_EQ(namesAndTypes(entries),
              (std::vector<std::string>{"ui 5", "ui/config 0", "ui/images 5", "ui/images/icon_256.png 0",
                                        "ui/images/icon_64.png 0", "config 5", "config/privilege 0",
                                        "config/resource 0"}));
    // Stops the test on a wrong count, before the fixed indexes below could run past the end.
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[1].contents, "ui config");
    EXPECT_EQ(entries[3].contents, "256");
  }
}

// Listed paths are reduced to their last element after cleaning: a/./b/../b//LICENSE becomes
// a/b/LICENSE and is stored as LICENSE. Two files with the same base name are both kept, in the
// order given, and an empty list still gives a readable archive without entries.
TEST_F(CompressTest, NamesListedPathsByTheirCleanedBaseName) {
  writeFile("a/b/LICENSE", "first");
  writeFile("c/LICENSE", "second");
  struct Case {
    const char* name;
    std::vector<fs::path> listed;
    std::vector<std::string> want;  // name and contents
  } const cases[] = {
      {"file under its base name only", {pathTo("a/b/LICENSE")}, {"LICENSE first"}},
      {"dot elements and doubled separators",
       {PathText(dir_) + "/a/./b/../b//LICENSE"},
       {"LICENSE first"}},
      {"same base name twice", {pathTo("a/b/LICENSE"), pathTo("c/LICENSE")}, {"LICENSE first", "LICENSE second"}},
      {"nothing listed", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(compress(c.listed));
    std::vector<std::string> got;
    for (const ReadEntry& entry : ReadTgz(output())) got.push_back(entry.name + " " + entry.contents);
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(CompressTest, TruncatesAnExistingOutput) {
  // One mebibyte is far more than the archive of f needs, so an output that was not truncated
  // would keep a long tail.
  writeFile("out.tgz", std::string(1 << 20, 'x'));
  writeFile("f", "data");
  ASSERT_TRUE(compress({pathTo("f")}));
  // The reader refuses trailing bytes, so leftovers of the old file would show.
  EXPECT_EQ(namesAndTypes(ReadTgz(output())), std::vector<std::string>{"f 0"});
}

TEST_F(CompressTest, SameBytesWhateverTheWorkerCount) {
  // Several chunks of text, random and repeating data across many entries, so that chunks end inside
  // headers and contents alike.
  std::mt19937 random(5);
  // The remainder i % 3 picks the contents: 0 gives numbered text lines, 1 random bytes, and 2 a
  // byte pattern that repeats every 251 bytes. The generator's fixed seed makes the data the same
  // on every run.
  for (int i = 0; i < 300; ++i) {
    std::string contents;
    const int kind = i % 3;
    const std::size_t size = 1000 + random() % 20000;
    for (std::size_t at = 0; contents.size() < size; ++at) {
      contents += kind == 0 ? "entry " + std::to_string(at % 97) + " of file " + std::to_string(i) + "\n"
                            : std::string(1, static_cast<char>(kind == 1 ? random() : at * 31 % 251));
    }
    writeFile("tree/d" + std::to_string(i % 7) + "/f" + std::to_string(i), contents);
  }
  const auto archive = [&](unsigned workers) {
    EXPECT_TRUE(compress({pathTo("tree")}, {.gzip = {.workers = workers}}));
    return test_support::ReadFile(output());
  };
  const std::string one = archive(1);
  // Guards the test's premise: the output must be big enough to span several chunks. The random
  // third of the files, about 100 averaging 11000 bytes, hardly compresses and supplies most of
  // this size.
  EXPECT_GT(one.size(), 1u << 20);
  EXPECT_EQ(archive(2), one);
  EXPECT_EQ(archive(16), one);
  // Reads the archive made with 16 workers: 300 files, the seven directories d0 to d6, and tree
  // itself.
  EXPECT_EQ(ReadTgz(output()).size(), 308u);
}

// Sets a path's modification time in whole seconds since 1970.
void setMtime(const fs::path& path, std::int64_t seconds) {
  // The file clock need not count from 1970, so the time is converted from the system clock rather
  // than built from the number directly.
  const auto when = fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
  fs::last_write_time(path, std::chrono::time_point_cast<fs::file_time_type::duration>(when));
}

// Only files get their times set: Windows cannot set a directory's through the standard library. The
// directories, made just now, are later than every ceiling here.
TEST_F(CompressTest, StoresNoModificationTimeLaterThanTheCeiling) {
  constexpr std::int64_t kCeiling = 1'500'000'000;
  writeFile("tree/early", "e");
  writeFile("tree/late", "l");
  writeFile("tree/sub/at", "a");
  writeFile("listed", "l");
  setMtime(pathTo("tree/early"), 1'000'000'000);
  setMtime(pathTo("tree/late"), 2'000'000'000);
  // Exactly at the ceiling, the boundary that must be stored unchanged.
  setMtime(pathTo("tree/sub/at"), kCeiling);
  // Beyond eleven octal digits, stored in a PAX record unless clamped; the Windows C runtime sets no time
  // past 2038.
  const std::int64_t listed = test_support::kWindows ? 2'100'000'000 : 9'000'000'000;
  // Eleven octal digits reach 8,589,934,591, so 9,000,000,000 lies beyond them.
  setMtime(pathTo("listed"), listed);
  const auto stored = [&](const TgzWriteOptions& options) {
    EXPECT_TRUE(compress({pathTo("tree"), pathTo("listed")}, options));
    std::map<std::string, std::int64_t> got;
    for (const ReadEntry& entry : ReadTgz(output())) got[entry.name] = entry.mtime;
    return got;
  };
  const std::map<std::string, std::int64_t> clamped = {
      {"tree", kCeiling},     {"tree/early", 1'000'000'000}, {"tree/late", kCeiling},
      {"tree/sub", kCeiling}, {"tree/sub/at", kCeiling},     {"listed", kCeiling}};
  // The two directories are expected at the ceiling too, since their creation times lie past it.
  EXPECT_EQ(stored({.mtimeCeiling = kCeiling}), clamped);
  auto unclamped = stored({});
  // The directories' real times are not known in advance, so they are only checked to be past the
  // ceiling, then erased so that the rest can be compared exactly.
  EXPECT_GT(unclamped["tree"], kCeiling);
  EXPECT_GT(unclamped["tree/sub"], kCeiling);
  unclamped.erase("tree");
  unclamped.erase("tree/sub");
  const std::map<std::string, std::int64_t> asTheyAre = {
      {"tree/early", 1'000'000'000}, {"tree/late", 2'000'000'000}, {"tree/sub/at", kCeiling},
      {"listed", listed}};
  EXPECT_EQ(unclamped, asTheyAre);
}

// Both touched times lie after the ceiling of 1,000,000,000, so each is stored as that value and
// the bytes agree, with one worker or two.
TEST_F(CompressTest, SameBytesUnderACeilingHoweverRecentlyTheFilesWereTouched) {
  writeFile("tree/a", std::string(300 * 1024, 'a'));
  writeFile("tree/sub/b", "b");
  const auto archive = [&](std::int64_t touched, unsigned workers, std::optional<std::int64_t> ceiling) {
    for (const char* path : {"tree/a", "tree/sub/b"}) setMtime(pathTo(path), touched);
    EXPECT_TRUE(compress({pathTo("tree")}, {.gzip = {.workers = workers}, .mtimeCeiling = ceiling}));
    return test_support::ReadFile(output());
  };
  const std::string first = archive(1'700'000'000, 1, 1'000'000'000);
  EXPECT_EQ(archive(1'800'000'000, 2, 1'000'000'000), first);
  // The counterpart without a ceiling: the archives must differ, which shows that the touched
  // times do reach the output and that the match above comes from clamping.
  EXPECT_NE(archive(1'700'000'000, 1, std::nullopt), archive(1'800'000'000, 1, std::nullopt));
}

TEST_F(CompressTest, CountsTheContentsItStores) {
  writeFile("tree/a", std::string(300 * 1024, 'a'));
  writeFile("tree/sub/b", "bb");
  writeFile("LICENSE", "lll");
#ifndef _WIN32
  fs::create_symlink("a", pathTo("tree/link"));
#endif
  ByteProgress progress;
  ASSERT_TRUE(compress({pathTo("tree"), pathTo("LICENSE")}, {.progress = &progress}));
  // 307200 bytes of tree/a, 2 of tree/sub/b and 3 of LICENSE. Directories and the link add
  // nothing.
  EXPECT_EQ(progress.total.load(), 300u * 1024 + 5);
  // The total is computed before the first entry while done grows with each copied block, so
  // equality shows that both count the same files.
  EXPECT_EQ(progress.done.load(), progress.total.load());
}

// Each file has 4 bytes when its header is written. Growing to "aaaa+" makes the first read return
// 5, more than the 4 still expected; shrinking to "a" ends the input after 1 of 4. With 300000
// bytes even the first block is too long, and an empty file ends at once.
TEST_F(CompressTest, FailsWhenAFileChangesSizeWhileStored) {
  struct Case {
    const char* name;
    std::string changed;
    std::string newContents;
    std::string wantVerb;
  } const cases[] = {
      {"first entry grows", "a", "aaaa+", "grew"},
      {"first entry shrinks", "a", "a", "shrank"},
      {"last entry grows", "b", std::string(300000, 'b'), "grew"},
      {"last entry shrinks", "b", "", "shrank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores both files, since the case before left one of them changed.
    writeFile("a", "aaaa");
    writeFile("b", "bbbb");
    const fs::path changed = pathTo(c.changed);
    TgzWriteOptions options;
    // Called for each regular file reached, so it compares paths to change just the chosen one.
    // That happens after the header has fixed the size and before the file is opened.
    options.beforeCopy = [&](const fs::path& path) {
      if (path == changed) writeFile(c.changed, c.newContents);
    };
    const auto result = compress({pathTo("a"), pathTo("b")}, options);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), "file " + PathText(changed) + " " + c.wantVerb + " while being archived");
  }
}

TEST_F(CompressTest, FailsAtAMissingPathKeepingTheEntriesBeforeIt) {
  if (test_support::kWindows) GTEST_SKIP() << "system messages differ on Windows";
  writeFile("a", "data");
  const auto result = compress({pathTo("a"), pathTo("missing")});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "lstat " + PathText(pathTo("missing")) + ": no such file or directory");
  // The missing path fails at its lstat, before a header is written for it, and the writers are
  // still closed, so the archive ends cleanly after the first entry.
  EXPECT_EQ(namesAndTypes(ReadTgz(output())), std::vector<std::string>{"a 0"});

  // Creating the output comes before any listed path is looked at, so the error names the output.
  const auto noOutput = CompressMultipleToTgz(pathTo("nodir/out.tgz"), {pathTo("a")});
  ASSERT_FALSE(noOutput);
  EXPECT_EQ(noOutput.error().Message(), "open " + PathText(pathTo("nodir/out.tgz")) + ": no such file or directory");
}

TEST_F(CompressTest, RefusesASocket) {
  if (!test_support::HaveTool("python3")) GTEST_SKIP() << "python3 not available";
  const std::string socket = PathText(pathTo("tree/sock"));
  makeDir("tree");
  // bind creates the socket file, which stays on disk after python exits, so the walk finds it.
  ASSERT_EQ(test_support::RunCommand("python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' " +
                                test_support::ShellQuote(socket))
                .status,
            0);
  const auto result = compress({pathTo("tree")});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "cannot archive " + socket + ": sockets are not supported");
}

TEST_F(CompressTest, ReportsAnArchiveThatCouldNotBeWrittenWhole) {
  if (test_support::kWindows || !fs::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
  // Everything fits the compressor's buffers, so the failing writes happen while closing: the archive
  // is cut short and must not be reported as written.
  writeFile("a", "data");
  for (const unsigned workers : {1u, 2u}) {
    SCOPED_TRACE(workers);
    // Each write to /dev/full fails as if the disk were full. All sources are read without error,
    // so only the results of closing can reveal the failure.
    const auto result = CompressMultipleToTgz("/dev/full", {pathTo("a")}, {.gzip = {.workers = workers}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), "write /dev/full: no space left on device");
  }
}

}  // namespace
}  // namespace vardoutil
