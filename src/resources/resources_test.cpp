// The sample store holds exactly the table's archives, each unpacking to its source tree with its modes.
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "resources/sample_table.h"
#include "testing/scratch_dir.h"
#include "vardoutil/fs/read_file.h"
#include "vardoutil/tgz/buffered_reader.h"
#include "vardoutil/tgz/extract.h"
#include "vardoutil/tgz/gzip_reader.h"
#include "vardoutil/tgz/memory_reader.h"
#include "vardoutil/tgz/tar_reader.h"

namespace resources {
namespace {

using test_support::ReadFile;

namespace fs = std::filesystem;

// Checks the archives compiled into the program against the mode table and the sample trees they
// are built from, then checks the table's parser by itself. loadTable gives the expected archives;
// the store tests open each one by its StorePath, list or unpack it through the chain of readers,
// and compare names, order, types, modes and contents. The icon test looks only at the source
// trees, and the parser tests only at short texts written in place.
const fs::path kSamples = OSTREL_SAMPLES_DIR;

// A table that can't be read or parsed records a failure and comes back empty, so the loops over
// it simply do nothing. The error text is evaluated only when the expectation fails, which is why
// error() may be called here.
std::vector<SampleArchive> loadTable() {
  auto text = vardoutil::ReadWholeFile(kSamples / "modes.txt");
  EXPECT_TRUE(text) << text.error().Message();
  if (!text) return {};
  auto table = ParseSampleTable(*text);
  EXPECT_TRUE(table) << table.error().Message();
  return table ? *table : std::vector<SampleArchive>{};
}


using test_support::ScratchDirTest;

TEST(ResourcesTest, HoldsExactlyTheTableArchives) {
  std::set<std::string> want;
  for (const SampleArchive& archive : loadTable()) want.insert(archive.StorePath());
  // Pins the number of archives, so that an empty table can't match an empty store.
  ASSERT_EQ(want.size(), 8u);
  std::set<std::string> have;
  for (const EmbeddedFile& file : Resources().Files()) have.insert(std::string(file.path));
  EXPECT_EQ(have, want);
  for (const std::string& path : want) {
    auto data = Resources().Open(path);
    ASSERT_TRUE(data) << path;
    // One gzip member without a stored name, flags 0 and modification time 0.
    EXPECT_EQ(data->substr(0, 8), std::string_view("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8)) << path;
  }
}

TEST(ResourcesTest, MissingPathIsNotFound) {
  // Open compares whole paths, so neither the name of a set nor a file name without its set may
  // match.
  for (const char* path : {"Mainland/missing.tgz", "Mainland", "native-application-sample.tgz", ""}) {
    SCOPED_TRACE(path);
    auto data = Resources().Open(path);
    ASSERT_FALSE(data);
    EXPECT_EQ(data.error().Message(), std::string("open ") + path + ": file does not exist");
  }
}

// The archive's entries, read back in order: name, type flag and permission bits.
std::vector<std::string> listArchive(std::string_view bytes) {
  // Each reader pulls from the one declared before it, so this order also keeps every source alive
  // until its user is destroyed.
  vardoutil::MemoryReader memory(bytes);
  vardoutil::BufferedReader buffered(memory);
  auto gzip = vardoutil::GzipReader::Open(buffered);
  EXPECT_TRUE(gzip);
  if (!gzip) return {};
  vardoutil::TarReader tar(**gzip);
  std::vector<std::string> entries;
  for (;;) {
    auto header = tar.Next();
    EXPECT_TRUE(header) << header.error().Message();
    // A failed read and the end of the archive both stop the loop; only the first has recorded a
    // failure.
    if (!header || !*header) break;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>((*header)->mode));
    entries.push_back((*header)->name + " " + (*header)->typeflag + " " + mode);
  }
  return entries;
}

TEST(ResourcesTest, ArchivesListTheTableEntriesInOrder) {
  for (const SampleArchive& archive : loadTable()) {
    SCOPED_TRACE(archive.path);
    std::vector<std::string> want;
    for (const SampleEntry& entry : archive.entries) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", entry.mode);
      // '5' and '0' are tar's type flags for a directory and a regular file. An entry "cmd/ 0755"
      // under [Set/one] is expected as "one/cmd 5 0755".
      want.push_back(archive.ArchiveName(entry) + " " + (entry.directory ? '5' : '0') + " " + mode);
    }
    auto data = Resources().Open(archive.StorePath());
    ASSERT_TRUE(data);
    EXPECT_EQ(listArchive(*data), want);
  }
}

class UnpackTest : public ScratchDirTest {};

TEST_F(UnpackTest, EachArchiveUnpacksToItsSourceTree) {
#ifndef _WIN32
  // The modes are compared exactly below, so the mask is fixed here and not inherited from whoever
  // runs the test.
  const mode_t oldMask = ::umask(022);
#endif
  for (const SampleArchive& archive : loadTable()) {
    SCOPED_TRACE(archive.path);
    const fs::path destination = dir_ / archive.path;
    auto data = Resources().Open(archive.StorePath());
    ASSERT_TRUE(data);
    vardoutil::MemoryReader memory(*data);
    vardoutil::BufferedReader buffered(memory);
    auto gzip = vardoutil::GzipReader::Open(buffered);
    ASSERT_TRUE(gzip);
    vardoutil::TarReader tar(**gzip);
    auto extracted = vardoutil::ExtractTarGzByReader(tar, destination);
    ASSERT_TRUE(extracted) << extracted.error().Message();

    std::map<std::string, const SampleEntry*> want;
    for (const SampleEntry& entry : archive.entries) want[archive.ArchiveName(entry)] = &entry;
    std::set<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(destination)) {
      // The generic form has "/" on every platform, as the names in the table do.
      const std::string name = fs::relative(item.path(), destination).generic_string();
      found.insert(name);
      const auto it = want.find(name);
      if (it == want.end()) {
        // There is no entry to compare an unexpected file with, so it is reported and the walk
        // goes on.
        ADD_FAILURE() << "unexpected " << name;
        continue;
      }
      const SampleEntry& entry = *it->second;
      EXPECT_EQ(item.is_directory(), entry.directory) << name;
      if (!entry.directory) {
        EXPECT_EQ(ReadFile(item.path()), ReadFile(kSamples / archive.path / entry.name)) << name;
      }
#ifndef _WIN32
      EXPECT_EQ(static_cast<unsigned>(item.status().permissions() & fs::perms::mask), entry.mode) << name;
#endif
    }
    // The walk above catches files that shouldn't be there; this pass catches entries that were
    // never unpacked.
    for (const auto& [name, entry] : want) EXPECT_TRUE(found.contains(name)) << "missing " << name;
  }
#ifndef _WIN32
  ::umask(oldMask);
#endif
}

// Width, height, bit depth and colour type of a PNG's header chunk.
std::string pngShape(const std::string& png) {
  // The 8-byte signature is followed by the chunk's length and its type at 12; width, height,
  // depth and colour type then fill bytes 16 to 25, hence at least 26 bytes.
  if (png.size() < 26 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) {
    return "not a PNG";
  }
  auto be32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    // PNG stores numbers with the high byte first: 00 00 01 00 becomes 256. The cast keeps bytes
    // from 0x80 up from turning negative where char is signed.
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return std::to_string(be32(16)) + "x" + std::to_string(be32(20)) + " depth " +
         std::to_string(static_cast<unsigned char>(png[24])) + " colour " +
         std::to_string(static_cast<unsigned char>(png[25]));
}

TEST(ResourcesTest, IconsAreRgbaPngsSharedWithinASetAndDifferentBetweenSets) {
  std::map<std::string, std::string> smallBySet;
  for (const SampleArchive& archive : loadTable()) {
    SCOPED_TRACE(archive.path);
    const fs::path tree = kSamples / archive.path;
    const std::string small = ReadFile(tree / "ICON.PNG");
    const std::string large = ReadFile(tree / "ICON_256.PNG");
    // Colour type 6 is red, green and blue with an alpha channel.
    EXPECT_EQ(pngShape(small), "64x64 depth 8 colour 6");
    EXPECT_EQ(pngShape(large), "256x256 depth 8 colour 6");
    if (fs::exists(tree / "app/ui")) {
      EXPECT_EQ(ReadFile(tree / "app/ui/images/icon_64.png"), small);
      EXPECT_EQ(ReadFile(tree / "app/ui/images/icon_256.png"), large);
    }
    const std::string set = archive.path.substr(0, archive.path.find('/'));
    // The set is the path up to the first slash. emplace stores the icon of the first archive in a
    // set and leaves it alone afterwards, so each later archive is compared with that one.
    auto [first, inserted] = smallBySet.emplace(set, small);
    if (!inserted) {
      EXPECT_EQ(small, first->second);
    }
  }
  ASSERT_EQ(smallBySet.size(), 2u);
  EXPECT_NE(smallBySet["Mainland"], smallBySet["International"]);
}

TEST(SampleTableTest, ReadsArchivesAndEntries) {
  // Covers a comment, an empty line, the "./" entry, whose archive name is the bare top directory,
  // and a mode without a leading zero, which is still read as octal.
  auto table = ParseSampleTable("# comment\n\n[Set/one]\n./ 0700\ncmd/ 0755\ncmd/main 0644\n[Set/two]\nf 600\n");
  ASSERT_TRUE(table) << table.error().Message();
  ASSERT_EQ(table->size(), 2u);
  const SampleArchive& one = (*table)[0];
  EXPECT_EQ(one.StorePath(), "Set/one.tgz");
  ASSERT_EQ(one.entries.size(), 3u);
  EXPECT_EQ(one.ArchiveName(one.entries[0]), "one");
  EXPECT_TRUE(one.entries[0].directory);
  EXPECT_EQ(one.entries[0].mode, 0700u);
  EXPECT_EQ(one.ArchiveName(one.entries[1]), "one/cmd");
  EXPECT_TRUE(one.entries[1].directory);
  EXPECT_EQ(one.ArchiveName(one.entries[2]), "one/cmd/main");
  EXPECT_FALSE(one.entries[2].directory);
  EXPECT_EQ((*table)[1].entries[0].mode, 0600u);
}

TEST(SampleTableTest, RejectsMalformedLines) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"entry before archive", "f 0644\n", "line 1: entry before the first archive"},
      {"header without set", "[one]\n", "line 1: want [<set>/<sample>]"},
      {"unclosed header", "[Set/one\n", "line 1: want [<set>/<sample>]"},
      {"no mode", "[Set/one]\nf\n", "line 2: want a name and a mode"},
      {"mode not octal", "[Set/one]\n\nf 0648\n", "line 3: bad mode \"0648\""},
      {"mode beyond permissions", "[Set/one]\nf 4755\n", "line 2: bad mode \"4755\""},
      {"name leaves archive", "[Set/one]\n../f 0644\n", "line 2: entry \"../f\" leaves the archive"},
      {"absolute name", "[Set/one]\n/f 0644\n", "line 2: entry \"/f\" leaves the archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto table = ParseSampleTable(c.text);
    ASSERT_FALSE(table);
    EXPECT_EQ(table.error().Message(), c.want);
  }
}

}  // namespace
}  // namespace resources
