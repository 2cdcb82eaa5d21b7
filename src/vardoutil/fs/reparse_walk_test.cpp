// The walk over a Windows listing that reports links, on a host of the test's own: a symbolic link or a
// junction reaches the sink as a link with its target, never opened, read or descended into, whatever it
// leads to; a reparse point that is no link is read as the file it is. wine makes neither junctions nor
// Windows links, so this is where that is shown on every host.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "testing/commands.h"
#include "vardoutil/fs/locate.h"
#include "vardoutil/fs/reparse_point.h"
#include "vardoutil/fs/reparse_point_testing.h"
#include "vardoutil/fs/walk.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// One entry of the fake tree: what its listing says, and its contents or reparse data.
struct FakeEntry {
  std::uint32_t attributes = 0;
  std::uint32_t tag = 0;
  std::string contents;  // a file's bytes, or a link's reparse data
};

constexpr std::uint32_t kPlainFile = 0x20;
constexpr std::uint32_t kCloudTag = 0x9000001A;

// Below the top, "/"-separated.
const std::map<std::string, FakeEntry> kFakeTree = {
    {"app.txt", {kPlainFile, 0, "hello"}},
    {"cfg", {kPlainFile | kAttributeReparsePoint, kReparseTagSymlink,
             testing_reparse::SymlinkData(u"\\??\\C:\\cfg", u"C:\\cfg", false)}},
    {"cloud.txt", {kPlainFile | kAttributeReparsePoint, kCloudTag, "synced"}},
    {"lib", {kAttributeDirectory | kAttributeReparsePoint, kReparseTagSymlink,
             testing_reparse::SymlinkData(u"sub", u"sub", true)}},
    {"sub", {kAttributeDirectory, 0, ""}},
    {"sub/inner.txt", {kPlainFile, 0, "inner"}},
    {"ui", {kAttributeDirectory | kAttributeReparsePoint, kReparseTagMountPoint,
            testing_reparse::JunctionData(u"\\??\\C:\\Users\\dev\\x", u"C:\\Users\\dev\\x")}},
};

class FakeDirectory final : public TreeHost::Directory {
 public:
  explicit FakeDirectory(std::string place) : path(std::move(place)) {}
  std::string path;  // "" at the top
};

class FakeFile final : public TreeHost::File {
 public:
  explicit FakeFile(std::string bytes) : contents(std::move(bytes)) {}
  std::string contents;
  std::size_t at = 0;
};

std::string placeOf(const TreeHost::Directory& parent, const ListedEntry& entry) {
  const std::string& dir = static_cast<const FakeDirectory&>(parent).path;
  return dir.empty() ? entry.name : dir + "/" + entry.name;
}

// Refuses to go through a link as a real host does, and keeps a log of what it was asked to open or read.
class FakeWindowsHost final : public TreeHost {
 public:
  util::Result<std::unique_ptr<Directory>> OpenTop(const fs::path&) override {
    return std::make_unique<FakeDirectory>("");
  }

  util::Result<std::unique_ptr<Directory>> OpenDirectory(Directory& parent, const ListedEntry& entry,
                                                         EntryStatus& status) override {
    const std::string place = placeOf(parent, entry);
    log.push_back("open directory " + place);
    TRY_ASSIGN(status, statusOf(place));
    if (status.kind != FileKind::kDirectory) return util::Fail("opened as a directory: " + place);
    return std::make_unique<FakeDirectory>(place);
  }

  util::Result<std::vector<ListedEntry>> List(Directory& directory) override {
    const std::string& dir = static_cast<FakeDirectory&>(directory).path;
    // In the listing's own order, which is none.
    std::vector<FoundRecord> records = {{u".", kAttributeDirectory, 0}, {u"..", kAttributeDirectory, 0}};
    for (auto it = kFakeTree.rbegin(); it != kFakeTree.rend(); ++it) {
      const std::string& place = it->first;
      const std::size_t slash = place.rfind('/');
      const std::string parent = slash == std::string::npos ? "" : place.substr(0, slash);
      if (parent != dir) continue;
      const std::string name = place.substr(parent.empty() ? 0 : slash + 1);
      records.push_back({std::u16string(name.begin(), name.end()), it->second.attributes, it->second.tag});
    }
    return ListingOf(records);
  }

  util::Result<EntryStatus> Status(Directory& parent, const ListedEntry& entry) override {
    return statusOf(placeOf(parent, entry));
  }

  util::Result<std::unique_ptr<File>> OpenFile(Directory& parent, const ListedEntry& entry,
                                               EntryStatus& status) override {
    const std::string place = placeOf(parent, entry);
    log.push_back("open file " + place);
    TRY_ASSIGN(status, statusOf(place));
    if (status.kind != FileKind::kRegular) return util::Fail("opened as a file: " + place);
    return std::make_unique<FakeFile>(kFakeTree.at(place).contents);
  }

  util::Result<std::size_t> Read(File& file, char* buffer, std::size_t size) override {
    auto& fake = static_cast<FakeFile&>(file);
    const std::size_t got = fake.contents.copy(buffer, size, fake.at);
    fake.at += got;
    return got;
  }

  util::Result<EntryStatus> Status(File& file) override {
    EntryStatus status;
    status.kind = FileKind::kRegular;
    status.size = static_cast<FakeFile&>(file).contents.size();
    return status;
  }

  util::Result<std::string> ReadLink(Directory& parent, const ListedEntry& entry) override {
    const std::string place = placeOf(parent, entry);
    log.push_back("read link " + place);
    auto target = ReparseTargetOf(kFakeTree.at(place).contents);
    if (!target) return util::Fail("no link: " + place);
    return std::move(*target);
  }

  fs::path PathOf(const Directory& parent, const ListedEntry& entry) const override {
    return fs::path("top") / placeOf(parent, entry);
  }
  fs::path PathOf(const Directory& directory) const override {
    return fs::path("top") / static_cast<const FakeDirectory&>(directory).path;
  }
  bool MayBeSameName(std::string_view a, std::string_view b) const override { return a == b; }
  std::optional<FileIdentity> IdentityOf(const fs::path&) override { return std::nullopt; }
  std::optional<FileIdentity> IdentityOf(Directory&, const ListedEntry&) override { return std::nullopt; }

  std::vector<std::string> log;

 private:
  static util::Result<EntryStatus> statusOf(const std::string& place) {
    const auto found = kFakeTree.find(place);
    if (found == kFakeTree.end()) return util::Fail(util::Error("no entry " + place, util::ErrorKind::kNotFound));
    const FakeEntry& entry = found->second;
    const FileKind kind = KindOfAttributes(entry.attributes, entry.tag);
    EntryStatus status;
    status.kind = kind;
    status.size = kind == FileKind::kRegular ? entry.contents.size() : 0;
    return status;
  }
};

// What the walk handed over, a file's contents after its entry.
class RecordingSink final : public WalkSink {
 public:
  util::Result<> Entry(const WalkedEntry& entry) override {
    const char* kind = entry.kind == FileKind::kSymlink ? "link" : entry.kind == FileKind::kDirectory ? "dir" : "file";
    const std::string target = entry.linkTarget.empty() ? "" : " -> " + entry.linkTarget;
    record.push_back(std::string(kind) + " " + entry.path + target);
    return {};
  }
  util::Result<> Contents(std::string_view bytes) override {
    record.back() += " [" + std::string(bytes) + "]";
    return {};
  }

  std::vector<std::string> record;
};

class ReparseWalkTest : public ::testing::Test {
 protected:
  void SetUp() override { top_ = std::move(host_.OpenTop("top").value()); }

  util::Result<> walk(WalkMode mode, WalkSink* sink) {
    Walker walker(host_, {});
    return walker.WalkChildren(*top_, "", mode, sink);
  }

  FakeWindowsHost host_;
  std::unique_ptr<TreeHost::Directory> top_;
};

TEST_F(ReparseWalkTest, ReadingHandsLinksOverAsLinks) {
  RecordingSink sink;
  ASSERT_TRUE(walk(WalkMode::kRead, &sink));
  EXPECT_EQ(sink.record, (std::vector<std::string>{
                             "file app.txt [hello]",
                             "link cfg -> C:/cfg",
                             "file cloud.txt [synced]",
                             "link lib -> sub",
                             "dir sub",
                             "file sub/inner.txt [inner]",
                             "link ui -> C:/Users/dev/x",
                         }));
  EXPECT_EQ(host_.log, (std::vector<std::string>{"open file app.txt", "read link cfg", "open file cloud.txt",
                                                 "read link lib", "open directory sub", "open file sub/inner.txt",
                                                 "read link ui"}));
}

// Visiting reads each link as reading would, and opens nothing a link leads to.
TEST_F(ReparseWalkTest, VisitingReadsLinksWithoutFollowingThem) {
  ASSERT_TRUE(walk(WalkMode::kVisit, nullptr));
  EXPECT_EQ(host_.log, (std::vector<std::string>{"open file app.txt", "read link cfg", "open file cloud.txt",
                                                 "read link lib", "open directory sub", "open file sub/inner.txt",
                                                 "read link ui"}));
}

// A link inside the project is resolved where it stands.
TEST_F(ReparseWalkTest, LocateResolvesALinkInside) {
  const auto inside = Locate(host_, *top_, "lib/inner.txt", FollowLast::kYes);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->end, Located::End::kFound);
  EXPECT_EQ(inside->path, "sub/inner.txt");
}

// A link whose target is a Windows path, a junction's always, leads outside.
TEST_F(ReparseWalkTest, LocateRefusesTheWayOut) {
  if (!test_support::kWindows) GTEST_SKIP() << "a drive's path is a relative name on POSIX hosts";
  struct Case {
    const char* path;
    std::string want;
  } const cases[] = {
      {"ui/config", "the link \"ui\" leads outside the project, to \"C:/Users/dev/x\""},
      {"cfg", "the link \"cfg\" leads outside the project, to \"C:/cfg\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto outside = Locate(host_, *top_, c.path, FollowLast::kYes);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().Message(), c.want);
    EXPECT_EQ(outside.error().Kind(), util::ErrorKind::kOutsideProject);
  }
}

}  // namespace
}  // namespace vardoutil
