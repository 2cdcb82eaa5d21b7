// The walk: one table of tree shapes and modes, each row's events the same on every host's primitives, so
// that a difference between hosts shows as a row; and, through a host of the test's own, what a real file
// system cannot be made to do on cue (a file that changes while it is read, one that does not tell its size).
#include "vardoutil/fs/walk.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"
#include "vardoutil/fs/path_text.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "testing/pipes_and_devices.h"
#endif

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// Every entry handed over as one line: "d name", "f name=contents" (or "=<n bytes>" for large ones),
// "l name->target".
class EventRecorder final : public WalkSink {
 public:
  // An unfinished "f name=" is pushed for a regular file, and Contents then appends to it. A file
  // without contents therefore stays as "f empty=".
  util::Result<> Entry(const WalkedEntry& entry) override {
    switch (entry.kind) {
      case FileKind::kDirectory: events.push_back("d " + entry.path); break;
      case FileKind::kSymlink: events.push_back("l " + entry.path + "->" + entry.linkTarget); break;
      default:
        events.push_back("f " + entry.path + "=");
        sizes.push_back(entry.size);
    }
    return {};
  }
  util::Result<> Contents(std::string_view bytes) override {
    // Relies on the walk calling Contents only after the Entry of the same file: the pieces join
    // onto the last event, and with no event yet back() would be undefined.
    events.back() += bytes;
    return {};
  }
  // Long contents shown by their length.
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown;
    for (const std::string& event : events) {
      // The limit of 64 applies to the whole event, prefix included. For "f big=" and its 3145728
      // bytes, find gives 5, so six characters are kept and 3145734 - 5 - 1 = 3145728 is shown.
      // The first "=" is taken as the separator, so a file name in the table must not hold one.
      shown.push_back(event.size() > 64 ? event.substr(0, event.find('=') + 1) + "<" +
                                              std::to_string(event.size() - event.find('=') - 1) + " bytes>"
                                        : event);
    }
    return shown;
  }

  std::vector<std::string> events;
  // The size each regular file's entry announced, in walk order, kept apart from the contents so
  // that a test can set it against the progress.
  std::vector<std::uint64_t> sizes;
};

// path is joined to the scratch directory, while target is stored in the link as it stands and
// need not exist; a relative one is resolved from the link's own directory.
struct LinkToMake {
  std::string path;
  std::string target;
};

// Paths in tree, links and leaveOut begin with "p/", those in want do not, as the walk starts at
// the children of p with an empty prefix. A tree path ending in "/" makes a directory, any other a
// file with the text given.
struct WalkCase {
  const char* name;
  std::vector<test_support::Node> tree;  // below the project
  std::vector<LinkToMake> links;               // a row with links runs where links can be made
  WalkMode mode;
  std::vector<std::string> leaveOut;  // below the scratch directory
  std::vector<std::string> want;      // events of a reading walk, from the top's children
  std::uint64_t wantTotal = 0;        // sizing: the progress total
};

// Three times the walk's read chunk of 1 << 20 bytes, so the contents take at least three reads.
// Defined before the table, which copies it during its own initialization.
const std::string kLarge(3 << 20, 'x');

// Byte order puts "C" (0x43) before "a" (0x61), hence "d C" ahead of "f a=a". In the row with two
// directories named staging both match by name, and only the identity tells p/staging from
// p/a/staging. The sizing row expects 2 + 3 = 5.
const WalkCase kWalkCases[] = {
    {"an empty project", {{"p/", ""}}, {}, WalkMode::kRead, {}, {}},
    {"names in byte order, each directory before what it holds",
     {{"p/b/z", "z"}, {"p/a", "a"}, {"p/C/", ""}, {"p/b/a", "ba"}},
     {},
     WalkMode::kRead,
     {},
     {"d C", "f a=a", "d b", "f b/a=ba", "f b/z=z"}},
    {"an empty file is read as empty", {{"p/empty", ""}}, {}, WalkMode::kRead, {}, {"f empty="}},
    {"a file larger than one read", {{"p/big", kLarge}}, {}, WalkMode::kRead, {}, {"f big=<3145728 bytes>"}},
    {"visiting hands nothing over", {{"p/a/b", "b"}, {"p/c", "c"}}, {}, WalkMode::kVisit, {}, {}},
    {"sizing adds the files' sizes", {{"p/a/b", "bb"}, {"p/c", "ccc"}}, {}, WalkMode::kSize, {}, {}, 5},
    {"the entries left out are passed over, wherever they are",
     {{"p/a/staging/x", "x"}, {"p/b", "b"}},
     {},
     WalkMode::kRead,
     {"p/a/staging"},
     {"d a", "f b=b"}},
    {"only the entry left out, not another of its name",
     {{"p/a/staging/x", "x"}, {"p/staging/y", "y"}},
     {},
     WalkMode::kRead,
     {"p/staging"},
     {"d a", "d a/staging", "f a/staging/x=x"}},
    {"links are handed over as links, never followed",
     {{"p/dir/f", "f"}},
     {{"p/to-dir", "dir"}, {"p/dangling", "nowhere"}, {"p/up", "../outside"}},
     WalkMode::kRead,
     {},
     {"l dangling->nowhere", "d dir", "f dir/f=f", "l to-dir->dir", "l up->../outside"}},
    {"links are only read when visited", {{"p/f", "f"}}, {{"p/l", "f"}}, WalkMode::kVisit, {}, {}},
};

bool linksCanBeMade() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

class WalkTest : public test_support::ScratchDirTest {
 protected:
  // Only a reading walk gets the sink. The other modes get null, so a visit or a sizing that
  // touched the sink would crash here instead of passing unnoticed.
  util::Result<> walk(WalkMode mode, const WalkOptions& options, EventRecorder& recorder) {
    TreeHost& host = HostTree();
    TRY_ASSIGN(const auto top, host.OpenTop(dir_ / "p"));
    // The tree must be on disk by now: the constructor turns each path of leaveOut into a file
    // identity and drops those it finds none for, whose entries would then be walked.
    Walker walker(host, options);
    return walker.WalkChildren(*top, "", mode, mode == WalkMode::kRead ? &recorder : nullptr);
  }
};

TEST_F(WalkTest, EachTreeAndModeGivesItsEvents) {
  for (const WalkCase& c : kWalkCases) {
    SCOPED_TRACE(c.name);
    if (!c.links.empty() && !linksCanBeMade()) continue;
    // Each row starts without the files of the one before, which would otherwise show up as extra
    // events.
    fs::remove_all(dir_ / "p");
    writeTree(c.tree);
    // Made after the tree, since the directory a link goes into has to exist.
    for (const LinkToMake& link : c.links) fs::create_symlink(link.target, dir_ / link.path);
    WalkOptions options;
    for (const std::string& out : c.leaveOut) options.leaveOut.push_back(dir_ / PathFromText(out));
    ByteProgress progress;
    options.progress = &progress;
    EventRecorder recorder;
    const auto walked = walk(c.mode, options, recorder);
    // A failed walk ends the whole test, so the rows after it do not run.
    ASSERT_TRUE(walked) << walked.error().Message();
    EXPECT_EQ(recorder.Shown(), c.want);
    if (c.mode == WalkMode::kSize) {
      EXPECT_EQ(progress.total.load(), c.wantTotal);
    }
    // The bytes counted as done must add up to the sizes announced by the entries, whether a file
    // came in one piece or several. Files left out count in neither.
    if (c.mode == WalkMode::kRead) {
      std::uint64_t read = 0;
      for (const std::uint64_t size : recorder.sizes) read += size;
      EXPECT_EQ(progress.done.load(), read);
    }
  }
}

#ifndef _WIN32
// Never opened: nothing blocks on the pipe or reads the device on and on, whether read or visited; sizing
// passes them over.
TEST_F(WalkTest, RefusesPipesSocketsAndDevices) {
  for (const auto& c : test_support::kSpecialFiles) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "p");
    // The special file goes one level down, into p/m, so its refusal has to travel up through a
    // directory's walk as well.
    writeTree({{"p/a", "a"}, {"p/m/", ""}});
    const fs::path special = dir_ / "p/m" / c.name;
    // Passes over a kind that cannot be made here, as device nodes usually take privileges.
    if (!test_support::MakeSpecialFile(special, c.kind)) continue;
    for (const WalkMode mode : {WalkMode::kRead, WalkMode::kVisit}) {
      EventRecorder recorder;
      const auto walked = walk(mode, {}, recorder);
      ASSERT_FALSE(walked);
      // Reading and visiting refuse at the same point of WalkEntry, so both give the same message,
      // starting with the file's full path.
      EXPECT_EQ(walked.error().Message(), special.string() + c.says);
    }
    EventRecorder recorder;
    EXPECT_TRUE(walk(WalkMode::kSize, {}, recorder));
  }
}

TEST_F(WalkTest, HandsOverEachEntrysBits) {
  // The bits are set by chmod afterwards because those given at creation are subject to the umask.
  // Files are masked with 0777, so 04755 becomes 0755; directories with 01777, so 02775 becomes
  // 0775 while 01777 stays whole. The link's 0777 is a constant of the walk, not read from the
  // disk.
  writeTree({{"p/run", "#!/bin/sh\n"}, {"p/key", "k"}, {"p/shared/", ""}, {"p/tmp/", ""}});
  ::chmod((dir_ / "p/run").c_str(), 04755);
  ::chmod((dir_ / "p/key").c_str(), 0600);
  ::chmod((dir_ / "p/shared").c_str(), 02775);
  ::chmod((dir_ / "p/tmp").c_str(), 01777);
  fs::create_symlink("run", dir_ / "p/start");
  struct Modes final : WalkSink {
    std::map<std::string, std::uint32_t> modes;
    util::Result<> Entry(const WalkedEntry& entry) override {
      modes[entry.path] = entry.mode;
      return {};
    }
    util::Result<> Contents(std::string_view) override { return {}; }
  } modes;
  TreeHost& host = HostTree();
  const auto top = host.OpenTop(dir_ / "p");
  ASSERT_TRUE(top);
  // The temporary options may go at once: Walker copies the progress pointer and resolves the
  // paths in its constructor, and keeps a reference to the host alone.
  ASSERT_TRUE(Walker(host, {}).WalkChildren(**top, "", WalkMode::kRead, &modes));
  // A file's set-user-ID bit, like a directory's set-group-ID bit, goes: a staged copy never had them.
  EXPECT_EQ(modes.modes, (std::map<std::string, std::uint32_t>{
                             {"key", 0600}, {"run", 0755}, {"shared", 0775}, {"start", 0777}, {"tmp", 01777}}));
}
#endif

// A host of the test's own: one directory of files whose status the test sets before and after their read.
class ScriptedHost final : public TreeHost {
 public:
  // before answers for the entry and for the opening, after for the open file once it is read.
  // contents is independent of both, so a script can hold more or fewer bytes than its status
  // tells.
  struct Script {
    std::string contents;
    EntryStatus before;
    EntryStatus after;
  };
  // The map's order gives List its names in byte order. An open file refers to its script in here,
  // so an entry must not be removed while it is open.
  std::map<std::string, Script> files;

  util::Result<std::unique_ptr<Directory>> OpenTop(const fs::path&) override { return std::make_unique<Directory>(); }
  util::Result<std::unique_ptr<Directory>> OpenDirectory(Directory&, const ListedEntry& entry, EntryStatus&) override {
    return util::Fail("no directory " + entry.name);
  }
  util::Result<std::vector<ListedEntry>> List(Directory&) override {
    std::vector<ListedEntry> entries;
    for (const auto& [name, script] : files) {
      // The kind is given and the status left unset, so the walk goes straight to OpenFile without
      // asking for the entry's status first.
      entries.push_back({.name = name, .hostName = PathFromText(name).native(), .kind = FileKind::kRegular,
                         .status = std::nullopt});
    }
    return entries;
  }
  util::Result<EntryStatus> Status(Directory&, const ListedEntry& entry) override {
    return files.at(entry.name).before;
  }
  util::Result<std::unique_ptr<File>> OpenFile(Directory&, const ListedEntry& entry, EntryStatus& status) override {
    status = files.at(entry.name).before;
    return std::make_unique<Opened>(files.at(entry.name));
  }
  // Gives what is left of the script's contents, up to size, and 0 at their end whatever the
  // status said. With contents "a" and a told size of 3, the first read gives 1 and the next 0,
  // leaving two bytes missing.
  util::Result<std::size_t> Read(File& file, char* buffer, std::size_t size) override {
    auto& opened = static_cast<Opened&>(file);
    const std::size_t got = std::min(size, opened.script.contents.size() - opened.at);
    std::copy_n(opened.script.contents.data() + opened.at, got, buffer);
    opened.at += got;
    return got;
  }
  util::Result<EntryStatus> Status(File& file) override { return static_cast<Opened&>(file).script.after; }
  util::Result<std::string> ReadLink(Directory&, const ListedEntry&) override { return util::Fail("no link"); }
  fs::path PathOf(const Directory&, const ListedEntry& entry) const override { return fs::path("p") / entry.hostName; }
  fs::path PathOf(const Directory&) const override { return "p"; }
  bool MayBeSameName(std::string_view a, std::string_view b) const override { return a == b; }
  // Without an identity the walker drops every path of leaveOut, so nothing can be left out on
  // this host.
  std::optional<FileIdentity> IdentityOf(const fs::path&) override { return std::nullopt; }
  std::optional<FileIdentity> IdentityOf(Directory&, const ListedEntry&) override { return std::nullopt; }

 private:
  struct Opened final : File {
    explicit Opened(const Script& s) : script(s) {}
    const Script& script;
    std::size_t at = 0;
  };
};

// Mode and identity are the same for every status made here, so two of them differ only in size
// and times. The times are plain numbers that matter only by being equal or not.
EntryStatus regular(std::uint64_t size, std::int64_t modified, std::int64_t changed) {
  return {.kind = FileKind::kRegular, .mode = 0644, .size = size, .modified = modified, .changed = changed,
          .identity = {}};
}

TEST(WalkScriptedTest, AFileThatChangedWhileReadFailsTheWalk) {
  // One chunk above the walk's limit of 16 << 20 bytes for a file telling size 0. The sixteenth
  // full read just reaches the limit, the seventeenth passes it, and the walk fails before the
  // sink gets an entry.
  const std::string untold(17 << 20, 'u');
  // In the grown row only the 3 bytes first told are read, so nothing is missing and the later
  // status has to give it away. In the shrunk row both statuses agree and the missing bytes do.
  const struct {
    const char* name;
    ScriptedHost::Script script;
    bool changed;
    const char* want;  // the event of a file that did not change
  } cases[] = {
      {"unchanged", {"abc", regular(3, 10, 20), regular(3, 10, 20)}, false, "f f=abc"},
      {"written in place", {"abc", regular(3, 10, 20), regular(3, 11, 21)}, true, ""},
      {"its change time alone moved", {"abc", regular(3, 10, 20), regular(3, 10, 21)}, true, ""},
      {"grown: what was read is cut short", {"abcdef", regular(3, 10, 20), regular(6, 11, 21)}, true, ""},
      {"shrunk under the same times", {"a", regular(3, 10, 20), regular(3, 10, 20)}, true, ""},
      {"a file that does not tell its size is read to its end", {"pseudo", regular(0, 10, 20), regular(0, 10, 20)},
       false, "f f=pseudo"},
      {"one that gives more than a pseudo file would is being written", {untold, regular(0, 10, 20), regular(0, 10, 20)},
       true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost host;
    host.files["f"] = c.script;
    const auto top = host.OpenTop("p");
    ASSERT_TRUE(top);
    EventRecorder recorder;
    const auto walked = Walker(host, {}).WalkChildren(**top, "", WalkMode::kRead, &recorder);
    // The events of a failed walk are not compared: a change found after the last read comes when
    // the entry and its contents are already with the sink.
    if (c.changed) {
      ASSERT_FALSE(walked);
      EXPECT_EQ(walked.error().Message(), "file " + PathText(fs::path("p") / "f") + " changed while it was read");
    } else {
      ASSERT_TRUE(walked) << walked.error().Message();
      EXPECT_EQ(recorder.events, std::vector<std::string>{c.want});
    }
  }
}

}  // namespace
}  // namespace vardoutil
