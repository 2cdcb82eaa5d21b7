// Windows listings and reparse data, fed as the system gives them: links (symbolic links and junctions)
// are links whatever they lead to, other reparse points are what their attributes say, and a link's
// target reads as written or, when absolute, as a path that no project holds.
#include "vardoutil/fs/reparse_point.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vardoutil/fs/reparse_point_testing.h"

namespace vardoutil {
namespace {

using testing_reparse::JunctionData;
using testing_reparse::PutLittleEndian;
using testing_reparse::ReparseData;
using testing_reparse::SymlinkData;

// Other tags that the system uses, none of them a link.
constexpr std::uint32_t kTagDedup = 0x80000013;
constexpr std::uint32_t kTagCloud = 0x9000001A;
constexpr std::uint32_t kTagCloud6 = 0x9000601A;
constexpr std::uint32_t kAttributeFile = 0x20;  // FILE_ATTRIBUTE_ARCHIVE, as on most files
constexpr std::uint32_t kAttributeRecall = 0x400000;  // FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS

TEST(ReparseTargetOf, ReadsALinksTarget) {
  struct Case {
    const char* name;
    std::string data;
    std::string want;
  } const cases[] = {
      {"relative symbolic link", SymlinkData(u"..\\ui", u"..\\ui", true), "../ui"},
      {"relative, beyond ASCII", SymlinkData(u"..\\donn\u00e9es\\\U0001F600", u"", true),
       "../donn\u00e9es/\U0001F600"},
      {"relative to the drive's root", SymlinkData(u"\\shared\\x", u"\\shared\\x", true), "/shared/x"},
      {"absolute symbolic link", SymlinkData(u"\\??\\C:\\Users\\dev\\x", u"C:\\Users\\dev\\x", false),
       "C:/Users/dev/x"},
      {"symbolic link to a share", SymlinkData(u"\\??\\UNC\\server\\share\\x", u"\\\\server\\share\\x", false),
       "//server/share/x"},
      // What the system follows, whatever the name it shows says.
      {"absolute link showing a relative name", SymlinkData(u"\\??\\C:\\secret", u"ui", false), "C:/secret"},
      {"junction", JunctionData(u"\\??\\C:\\Users\\dev\\x", u"C:\\Users\\dev\\x"), "C:/Users/dev/x"},
      {"junction to a volume, no name shown",
       JunctionData(u"\\??\\Volume{0b1f3c5e-1111-2222-3333-444455556666}\\", u""),
       "//?/Volume{0b1f3c5e-1111-2222-3333-444455556666}/"},
      {"junction to a device path", JunctionData(u"\\Device\\HarddiskVolume2\\x", u""),
       "/Device/HarddiskVolume2/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReparseTargetOf(c.data), c.want);
  }
}

TEST(ReparseTargetOf, RefusesWhatIsNoLinkOrDoesNotHoldTogether) {
  const std::string symlink = SymlinkData(u"..\\ui", u"..\\ui", true);
  std::string lengthBeyondData = symlink;
  lengthBeyondData[4] = static_cast<char>(lengthBeyondData[4] + 2);
  std::string nameBeyondLength = symlink;
  nameBeyondLength[10] = static_cast<char>(nameBeyondLength[10] + 2);  // the substitute name's length
  std::string oddOffset = symlink;
  oddOffset[8] = 1;
  // The names' offsets and lengths, and no room for the flags.
  std::string noFlags;
  PutLittleEndian(noFlags, kReparseTagSymlink, 4);
  PutLittleEndian(noFlags, 8, 2);
  PutLittleEndian(noFlags, 0, 2);
  noFlags.append(8, '\0');
  struct Case {
    const char* name;
    std::string data;
  } const cases[] = {
      {"deduplicated file", ReparseData(kTagDedup, u"\\??\\C:\\x", u"C:\\x", std::nullopt)},
      {"cloud placeholder", ReparseData(kTagCloud, u"\\??\\C:\\x", u"C:\\x", 0U)},
      {"shorter than its header", symlink.substr(0, 6)},
      {"a length beyond the data", lengthBeyondData},
      {"a name beyond the length", nameBeyondLength},
      {"a name at an odd offset", oddOffset},
      {"a symbolic link without its flags", noFlags},
      {"no substitute name", SymlinkData(u"", u"ui", true)},
      {"absolute, not rooted", SymlinkData(u"ui", u"ui", false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReparseTargetOf(c.data), std::nullopt);
  }
}

TEST(ListingOf, LinksAreLinksAndOtherReparsePointsWhatTheyHold) {
  struct Case {
    const char* name;
    std::uint32_t attributes;
    std::uint32_t tag;
    FileKind want;
  } const cases[] = {
      {"plain file", kAttributeFile, 0, FileKind::kRegular},
      {"plain directory", kAttributeDirectory, 0, FileKind::kDirectory},
      {"symbolic link to a file", kAttributeFile | kAttributeReparsePoint, kReparseTagSymlink, FileKind::kSymlink},
      {"symbolic link to a directory", kAttributeDirectory | kAttributeReparsePoint, kReparseTagSymlink,
       FileKind::kSymlink},
      {"junction", kAttributeDirectory | kAttributeReparsePoint, kReparseTagMountPoint, FileKind::kSymlink},
      {"cloud placeholder", kAttributeFile | kAttributeReparsePoint | kAttributeRecall, kTagCloud6, FileKind::kRegular},
      {"cloud folder", kAttributeDirectory | kAttributeReparsePoint, kTagCloud, FileKind::kDirectory},
      {"deduplicated file", kAttributeFile | kAttributeReparsePoint, kTagDedup, FileKind::kRegular},
      // wine marks a directory that a Linux link leads to so, and follows it.
      {"reparse point without a tag", kAttributeDirectory | kAttributeReparsePoint, 0, FileKind::kDirectory},
      // The tag field means nothing without the attribute.
      {"link tag on a plain file", kAttributeFile, kReparseTagSymlink, FileKind::kRegular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ListedEntry> listed = ListingOf({{u"entry", c.attributes, c.tag}});
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].kind, c.want);
    EXPECT_EQ(listed[0].name, "entry");
    EXPECT_FALSE(listed[0].status);
  }
}

// In byte order of UTF-8, where a character beyond the first plane comes after U+FF21, which UTF-16's
// order puts it before; "." and ".." are no entries.
TEST(ListingOf, OrdersByUtf8AndLeavesOutTheDots) {
  const std::vector<FoundRecord> records = {
      {u"\U0001F600", kAttributeFile, 0}, {u"\uFF21", kAttributeFile, 0},   {u"..", kAttributeDirectory, 0},
      {u"b", kAttributeFile, 0},          {u"\u00e9", kAttributeFile, 0},  {u".", kAttributeDirectory, 0},
      {u"B", kAttributeDirectory, 0},
  };
  std::vector<std::string> names;
  for (const ListedEntry& entry : ListingOf(records)) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "b", "\u00e9", "\uFF21", "\U0001F600"}));
}

// On Windows the name the entry is reached by is the listing's own, code unit for code unit, even where it
// is no valid UTF-16 and its text cannot say it.
#ifdef _WIN32
TEST(ListingOf, KeepsTheNameAsSpelt) {
  const std::vector<ListedEntry> listed = ListingOf({{u"a\xD800", kAttributeFile, 0}});
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0].name, "a\uFFFD");
  EXPECT_EQ(listed[0].hostName, (std::wstring{L'a', static_cast<wchar_t>(0xD800)}));
}
#endif

}  // namespace
}  // namespace vardoutil
