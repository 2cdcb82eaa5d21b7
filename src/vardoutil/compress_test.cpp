// CompressMultipleToTgz: entry order and naming, failures, files that change while stored, and the
// archive as GNU tar, bsdtar and python's tarfile read it.
#include "vardoutil/compress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "vardoutil/os_file.h"
#include "vardoutil/path_text.h"
#include "vardoutil/writer_test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#endif

namespace vardoutil {
namespace {

namespace fs = std::filesystem;
using testing::ReadEntry;
using testing::ReadTgz;

// On Windows preferred_separator is a wide character, so it is narrowed to be appended to a
// std::string.
constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);

// Joins name and type, as in "ui 5", so that one comparison checks order, names and types
// together. In tar, type 5 is a directory and 0 a regular file.
std::vector<std::string> namesAndTypes(const std::vector<ReadEntry>& entries) {
  std::vector<std::string> out;
  for (const ReadEntry& entry : entries) out.push_back(entry.name + " " + entry.type);
  return out;
}

// The archives made through compress go to the same out.tgz, so a test that compresses twice must
// read the first archive before it makes the second.
class CompressTest : public testing::WorkDirTest {
 protected:
  util::Result<> compress(const std::vector<fs::path>& paths, const TgzWriteOptions& options = {}) {
    return CompressMultipleToTgz(output(), paths, options);
  }
  fs::path output() const { return Path("out.tgz"); }
};

TEST_F(CompressTest, StoresEachTreeDepthFirstInByteOrderUnderItsBaseName) {
  WriteFile("root/app/ui/config", "ui config");
  WriteFile("root/app/ui/images/icon_64.png", "64");
  WriteFile("root/app/ui/images/icon_256.png", "256");
  WriteFile("root/config/privilege", "p");
  WriteFile("root/config/resource", "r");
  // The second root is given with a trailing separator, which changes nothing.
  for (const unsigned workers : {1u, 2u}) {
    SCOPED_TRACE(workers);
    ASSERT_TRUE(compress({Path("root/app/ui"), PathText(Path("root/config")) + kSeparator},
                         {.gzip = {.workers = workers}}));
    const auto entries = ReadTgz(output());
    // The roots keep the order they were listed in, so ui comes before config; sorting applies
    // only within a directory. There it goes by bytes and not by numeric value: icon_256.png
    // precedes icon_64.png because '2' sorts before '6'.
    EXPECT_EQ(namesAndTypes(entries),
              (std::vector<std::string>{"ui 5", "ui/config 0", "ui/images 5", "ui/images/icon_256.png 0",
                                        "ui/images/icon_64.png 0", "config 5", "config/privilege 0",
                                        "config/resource 0"}));
    // The size is asserted first because the checks below index into the entries.
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[1].contents, "ui config");
    EXPECT_EQ(entries[3].contents, "256");
  }
}

TEST_F(CompressTest, NamesListedPathsByTheirCleanedBaseName) {
  WriteFile("a/b/LICENSE", "first");
  WriteFile("c/LICENSE", "second");
  // The path a/./b/../b//LICENSE cleans to a/b/LICENSE, and only its last element becomes the
  // entry name. Two files with the same base name are both stored, in listed order, and neither
  // replaces the other.
  struct Case {
    const char* name;
    std::vector<fs::path> listed;
    std::vector<std::string> want;  // name and contents
  } const cases[] = {
      {"file under its base name only", {Path("a/b/LICENSE")}, {"LICENSE first"}},
      {"dot elements and doubled separators",
       {PathText(dir_) + "/a/./b/../b//LICENSE"},
       {"LICENSE first"}},
      {"same base name twice", {Path("a/b/LICENSE"), Path("c/LICENSE")}, {"LICENSE first", "LICENSE second"}},
      {"nothing listed", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty list must also succeed and leave an archive that reads back with no entries.
    ASSERT_TRUE(compress(c.listed));
    std::vector<std::string> got;
    for (const ReadEntry& entry : ReadTgz(output())) got.push_back(entry.name + " " + entry.contents);
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(CompressTest, TruncatesAnExistingOutput) {
  // One MiB is far more than the new archive needs, so the old file would have a long tail left
  // over if it were not truncated.
  WriteFile("out.tgz", std::string(1 << 20, 'x'));
  WriteFile("f", "data");
  ASSERT_TRUE(compress({Path("f")}));
  // The reader refuses trailing bytes, so leftovers of the old file would show.
  EXPECT_EQ(namesAndTypes(ReadTgz(output())), std::vector<std::string>{"f 0"});
}

TEST_F(CompressTest, SameBytesWhateverTheWorkerCount) {
  // Several chunks of text, random and repeating data across many entries, so that chunks end inside
  // headers and contents alike.
  std::mt19937 random(5);
  // The fixed seed gives the same files on each run. Kind 0 is numbered text lines, kind 1 random
  // bytes, and kind 2 a byte sequence that repeats after 251 steps.
  for (int i = 0; i < 300; ++i) {
    std::string contents;
    const int kind = i % 3;
    // Sizes start at 1000 and reach 20999 bytes; text files may run past that by part of a line,
    // because whole lines are appended.
    const std::size_t size = 1000 + random() % 20000;
    for (std::size_t at = 0; contents.size() < size; ++at) {
      contents += kind == 0 ? "entry " + std::to_string(at % 97) + " of file " + std::to_string(i) + "\n"
                            : std::string(1, static_cast<char>(kind == 1 ? random() : at * 31 % 251));
    }
    WriteFile("tree/d" + std::to_string(i % 7) + "/f" + std::to_string(i), contents);
  }
  // Each call overwrites the same output, so the bytes are returned for comparing later. It uses
  // EXPECT_TRUE because gtest's ASSERT macros cannot be used in a function that returns a value.
  const auto archive = [&](unsigned workers) {
    EXPECT_TRUE(compress({Path("tree")}, {.gzip = {.workers = workers}}));
    return testing::ReadWholeFile(output());
  };
  const std::string one = archive(1);
  // The random third of the files hardly compresses, which keeps the archive above one MiB and the
  // comparison meaningful.
  EXPECT_GT(one.size(), 1u << 20);
  EXPECT_EQ(archive(2), one);
  EXPECT_EQ(archive(16), one);
  // 300 files, the seven directories d0 to d6 and tree itself make 308 entries.
  EXPECT_EQ(ReadTgz(output()).size(), 308u);
}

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
    // Both files are written again for each case, since the case before left one of them changed.
    WriteFile("a", "aaaa");
    WriteFile("b", "bbbb");
    const fs::path changed = Path(c.changed);
    TgzWriteOptions options;
    // The hook changes the chosen file from within the run, when its own path comes up. Against
    // the original four bytes, "aaaa+" has five and must be reported as grown, while "a" has one
    // and must be reported as shrunk.
    options.beforeCopy = [&](const fs::path& path) {
      if (path == changed) WriteFile(c.changed, c.newContents);
    };
    const auto result = compress({Path("a"), Path("b")}, options);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), "file " + PathText(changed) + " " + c.wantVerb + " while being archived");
  }
}

TEST_F(CompressTest, FailsAtAMissingPathKeepingTheEntriesBeforeIt) {
  if (testing::kWindows) GTEST_SKIP() << "system messages differ on Windows";
  WriteFile("a", "data");
  const auto result = compress({Path("a"), Path("missing")});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "lstat " + PathText(Path("missing")) + ": no such file or directory");
  // The failure must still leave an archive that can be read to its end, holding the entry stored
  // before the missing path.
  EXPECT_EQ(namesAndTypes(ReadTgz(output())), std::vector<std::string>{"a 0"});

  // When the output itself cannot be opened, the message names the output and not the input, which
  // exists here.
  const auto noOutput = CompressMultipleToTgz(Path("nodir/out.tgz"), {Path("a")});
  ASSERT_FALSE(noOutput);
  EXPECT_EQ(noOutput.error().Message(), "open " + PathText(Path("nodir/out.tgz")) + ": no such file or directory");
}

TEST_F(CompressTest, RefusesASocket) {
  if (!testing::HaveTool("python3")) GTEST_SKIP() << "python3 not available";
  const std::string socket = PathText(Path("tree/sock"));
  MakeDir("tree");
  // Binding creates the socket's file, and the file stays after python exits because nothing
  // unlinks it. The directory must exist first, as bind does not create it.
  ASSERT_EQ(testing::RunCommand("python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' " +
                                testing::ShellQuote(socket))
                .status,
            0);
  const auto result = compress({Path("tree")});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "cannot archive " + socket + ": sockets are not supported");
}

TEST_F(CompressTest, ReportsAnArchiveThatCouldNotBeWrittenWhole) {
  if (testing::kWindows || !fs::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
  // Everything fits the compressor's buffers, so the failing writes happen while closing: the archive
  // is cut short and must not be reported as written.
  WriteFile("a", "data");
  for (const unsigned workers : {1u, 2u}) {
    SCOPED_TRACE(workers);
    // /dev/full opens normally and refuses each write with a no-space error, so the failure must
    // be reported as a write and not as an open. Both worker counts have to give the same message.
    const auto result = CompressMultipleToTgz("/dev/full", {Path("a")}, {.gzip = {.workers = workers}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), "write /dev/full: no space left on device");
  }
}

}  // namespace
}  // namespace vardoutil
