// CopyDir on Windows: each road (copy, hand, both, visit) gives the copy and the handed entries it should,
// progress moves inside a large file, left-out entries leave no trace, failures read as they always have,
// links are followed, and names that differ only in case keep their own contents.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testing/exact_names_win32.h"
#include "testing/files.h"
#include "testing/links_win32.h"
#include "testing/scratch_dir.h"
#include "util/utf16.h"
#include "vardoutil/fs/copy_dir.h"
#include "vardoutil/fs/directory.h"
#include "vardoutil/fs/path_status.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/read_file.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

constexpr EntryRoute kCopy{.copy = true, .hand = false};
constexpr EntryRoute kHand{.copy = false, .hand = true};
constexpr EntryRoute kBoth{.copy = true, .hand = true};
constexpr EntryRoute kVisit{.copy = false, .hand = false};

struct Handed {
  std::string path;
  FileKind kind = FileKind::kRegular;
  std::uint32_t mode = 0;
  std::uint64_t size = 0;
  std::string contents;
  friend bool operator==(const Handed&, const Handed&) = default;
};

void PrintTo(const Handed& handed, std::ostream* out) {
  *out << handed.path << (handed.kind == FileKind::kDirectory ? "/" : "") << " mode " << std::oct << handed.mode
       << std::dec << " size " << handed.size << " \"" << handed.contents.substr(0, 40) << "\"";
}

// Routes an entry by its own path or its nearest routed directory (visited when none is), and records
// what the walk asks and hands over.
class WalkRecorder final : public CopyConsumer {
 public:
  explicit WalkRecorder(std::map<std::string, EntryRoute> routes) : routes_(std::move(routes)) {}

  EntryRoute Route(std::string_view path, FileKind kind) override {
    routed.emplace_back(std::string(path), kind);
    for (std::string key(path);; key.resize(key.rfind('/'))) {
      if (const auto it = routes_.find(key); it != routes_.end()) return it->second;
      if (key.find('/') == std::string::npos) return kVisit;
    }
  }
  const EarlyFile* ReadBefore(std::string_view path) override {
    const auto it = early.find(std::string(path));
    return it == early.end() ? nullptr : &it->second;
  }
  void Entry(const HandedEntry& entry) override {
    EXPECT_TRUE(entry.linkTarget.empty()) << entry.path;
    handed.push_back({entry.path, entry.kind, entry.mode, entry.size, ""});
  }
  void Contents(std::string_view bytes) override {
    handed.back().contents.append(bytes);
    if (progress) seen.push_back(progress->done);
  }
  void LinkCopied(std::string_view path, std::string_view) override {
    ADD_FAILURE() << "links are followed here, never copied as links: " << path;
  }

  std::map<std::string, EarlyFile> early;
  std::vector<std::pair<std::string, FileKind>> routed;
  std::vector<Handed> handed;
  const ByteProgress* progress = nullptr;
  std::vector<std::uint64_t> seen;  // the progress counter at each piece of contents

 private:
  std::map<std::string, EntryRoute> routes_;
};

void setReadOnly(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY)) << path.string();
}

// Every entry below root: directories end in "/", files show their contents, read-only files say so. Read
// through the layer's own calls, which reach past the length limit.
void listCopy(const fs::path& root, const std::string& prefix, std::vector<std::string>& out) {
  const auto names = ListDirectory(prefix.empty() ? root : root / PathFromText(prefix));
  ASSERT_TRUE(names) << names.error().Message();
  for (const std::string& name : *names) {
    const std::string relative = prefix.empty() ? name : prefix + "\\" + name;
    const fs::path path = root / PathFromText(relative);
    const auto status = LstatPath(path);
    ASSERT_TRUE(status) << status.error().Message();
    std::string line = relative;
    std::replace(line.begin(), line.end(), '\\', '/');
    if (status->kind == FileKind::kDirectory) {
      out.push_back(line + "/");
      listCopy(root, relative, out);
      continue;
    }
    line += "=" + ReadWholeFile(path).value_or("unreadable");
    if ((status->mode & 0200) == 0) line += " (read-only)";
    out.push_back(line);
  }
}

std::vector<std::string> copyOf(const fs::path& root) {
  std::vector<std::string> entries;
  listCopy(root, "", entries);
  return entries;
}

class CopyDirWin32Test : public test_support::ScratchDirTest {
 protected:
  void SetUp() override {
    source_ = dir_ / "project";
    staging_ = dir_ / "staging";
  }

  fs::path source_;
  fs::path staging_;
};

TEST_F(CopyDirWin32Test, EachRoadGivesItsCopyAndItsEntries) {
  test_support::WriteTree(source_, {{"manifest", "appname = on disk\n"},
                                    {"cmd/main", "#!/bin/sh\n"},
                                    {"app/run.exe", "MZ"},
                                    {"app/data/empty", ""},
                                    {"app/data/ro.txt", "ro"},
                                    {"app/ui/config", "{}"},
                                    {"ui/inner", "x"},
                                    {".git/objects/aa", "object"}});
  setReadOnly(source_ / "app/data/ro.txt");
  // ui/inner asks for the copy too, but its directory is not in it.
  WalkRecorder recorder({{"manifest", kCopy},
                         {"cmd", kCopy},
                         {"app", kCopy},
                         {"app/run.exe", kHand},
                         {"app/data", kHand},
                         {"app/ui", kBoth},
                         {"ui/inner", kBoth}});
  recorder.early["manifest"] = {.contents = "appname = read before\n", .mode = 0444};
  ByteProgress progress;

  const auto walked = CopyDir(source_, staging_, recorder, {.progress = &progress, .leaveOut = {}});
  ASSERT_TRUE(walked) << walked.error().Message();

  EXPECT_EQ(copyOf(staging_), (std::vector<std::string>{"app/",
                                                        "app/ui/",
                                                        "app/ui/config={}",
                                                        "cmd/",
                                                        "cmd/main=#!/bin/sh\n",
                                                        "manifest=appname = read before\n (read-only)"}));
  EXPECT_EQ(recorder.handed, (std::vector<Handed>{{"app/data", FileKind::kDirectory, 0777, 0, ""},
                                                  {"app/data/empty", FileKind::kRegular, 0666, 0, ""},
                                                  {"app/data/ro.txt", FileKind::kRegular, 0444, 2, "ro"},
                                                  {"app/run.exe", FileKind::kRegular, 0777, 2, "MZ"},
                                                  {"app/ui", FileKind::kDirectory, 0777, 0, ""},
                                                  {"app/ui/config", FileKind::kRegular, 0666, 2, "{}"},
                                                  {"ui/inner", FileKind::kRegular, 0666, 1, "x"}}));
  // Visited directories are walked to the bottom, in byte order, each directory before its contents.
  const auto d = FileKind::kDirectory;
  const auto f = FileKind::kRegular;
  EXPECT_EQ(recorder.routed, (std::vector<std::pair<std::string, FileKind>>{
                                 {".git", d}, {".git/objects", d}, {".git/objects/aa", f},
                                 {"app", d}, {"app/data", d}, {"app/data/empty", f}, {"app/data/ro.txt", f},
                                 {"app/run.exe", f}, {"app/ui", d}, {"app/ui/config", f},
                                 {"cmd", d}, {"cmd/main", f}, {"manifest", f}, {"ui", d}, {"ui/inner", f}}));
  // What was read or copied from memory; the visited file only opened.
  EXPECT_EQ(progress.done, std::string("ro" "MZ" "{}" "x" "#!/bin/sh\n" "appname = read before\n").size());
}

TEST_F(CopyDirWin32Test, ALargeFileMovesTheProgressAsItIsRead) {
  std::string big(3 * (1 << 20) + 5, 'b');
  for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + i / 4096 % 26);
  test_support::WriteTree(source_, {{"app/big", big}, {"cmd/copied", std::string(1 << 20, 'c')}});
  WalkRecorder recorder({{"app", kHand}, {"cmd", kCopy}});
  ByteProgress progress;
  recorder.progress = &progress;

  ASSERT_TRUE(CopyDir(source_, staging_, recorder, {.progress = &progress, .leaveOut = {}}));

  ASSERT_EQ(recorder.handed.size(), 2u);
  EXPECT_EQ(recorder.handed[1].size, big.size());
  EXPECT_TRUE(recorder.handed[1].contents == big);
  ASSERT_FALSE(recorder.seen.empty());
  EXPECT_EQ(recorder.seen.front(), 1u << 20);
  EXPECT_EQ(recorder.seen.back(), big.size());
  EXPECT_EQ(progress.done, big.size() + (1u << 20));
  EXPECT_EQ(test_support::ReadFile(staging_ / "cmd/copied"), std::string(1 << 20, 'c'));
}

// The staging directory inside the project (made by the walk, and named here in another case) and a file
// being written beside it are passed over; a file that only shares the name is not.
TEST_F(CopyDirWin32Test, PassesOverWhatIsLeftOut) {
  staging_ = source_ / "staging";
  test_support::WriteTree(source_, {{"cmd/main", "m"}, {"demo.ozb.tmp", "half"}, {"sub/demo.ozb.tmp", "other"}});
  WalkRecorder recorder({{"cmd", kBoth}, {"sub", kBoth}, {"demo.ozb.tmp", kBoth}, {"staging", kBoth}});

  const auto walked = CopyDir(source_, staging_, recorder,
                              {.progress = nullptr, .leaveOut = {source_ / "STAGING", source_ / "demo.ozb.tmp"}});
  ASSERT_TRUE(walked) << walked.error().Message();

  EXPECT_EQ(copyOf(staging_), (std::vector<std::string>{"cmd/", "cmd/main=m", "sub/", "sub/demo.ozb.tmp=other"}));
  std::vector<std::string> routed;
  for (const auto& [path, kind] : recorder.routed) routed.push_back(path);
  EXPECT_EQ(routed, (std::vector<std::string>{"cmd", "cmd/main", "sub", "sub/demo.ozb.tmp"}));
}

struct HeldFile {
  explicit HeldFile(const fs::path& path)
      : handle(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldFile() { ::CloseHandle(handle); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  HANDLE handle;
};

TEST_F(CopyDirWin32Test, FailsAsTheCopyAlwaysHas) {
  struct Case {
    std::string name;
    std::string root;     // below the scratch directory
    std::string made;     // made in the staging directory first
    std::string held;     // held open without sharing, below the project
    std::string message;  // with the scratch directory's path left out
  };
  const std::vector<Case> cases = {
      {"a missing project", "missing", "", "", "lstat \\missing: no such file or directory"},
      {"a file for a project", "project\\manifest", "", "", "open \\project\\manifest: not a directory"},
      {"a staged directory that exists", "project", "cmd/", "", "mkdir \\staging\\cmd: file exists"},
      {"a staged file that exists", "project", "manifest", "", "open \\staging\\manifest: file exists"},
      {"a handed file that cannot be opened", "project", "", "app\\a",
       "open \\project\\app\\a: used by another process"},
      {"a visited file that cannot be opened", "project", "", ".git\\lock",
       "open \\project\\.git\\lock: used by another process"},
  };
  test_support::WriteTree(source_, {{"app/a", "a"}, {"cmd/main", "m"}, {".git/lock", ""}, {"manifest", "x"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(staging_);
    fs::create_directories(staging_);
    if (!c.made.empty()) test_support::WriteTree(staging_, {{c.made, "there"}});
    std::optional<HeldFile> held;
    if (!c.held.empty()) held.emplace(source_ / PathFromText(c.held));
    WalkRecorder recorder({{"app", kHand}, {"cmd", kCopy}, {"manifest", kCopy}});
    const auto walked = CopyDir(dir_ / PathFromText(c.root), staging_, recorder);
    ASSERT_FALSE(walked);
    std::string want = c.message;
    want.insert(want.find(' ') + 1, PathText(dir_));
    EXPECT_EQ(walked.error().Message(), want);
  }
}

// A directory link at link to target: a junction, or under wine (which makes neither junctions nor links)
// a symbolic link made on the Linux side, which wine shows as a reparse point.
bool makeDirectoryLink(const fs::path& link, const fs::path& target) {
  if (test_support::MakeJunction(link, target)) return true;
  const std::string from = test_support::UnixName(link);
  const std::string to = test_support::UnixName(target);
  if (from.empty() || to.empty()) return false;
  std::wstring command = util::Utf8ToWide("ln -s \"" + to + "\" \"" + from + "\"");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return false;
  }
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  // Wine gives no handle that waits for a Linux program: the link is looked for until it is there.
  for (int tries = 0; tries < 500; ++tries) {
    if (test_support::IsLink(link)) return true;
    ::Sleep(10);
  }
  return false;
}

// A link or junction is walked as what it leads to, as the status here has always taken it, and one that
// leads nowhere fails as its status does (where the listing shows it).
TEST_F(CopyDirWin32Test, FollowsLinks) {
  test_support::WriteTree(source_, {{"real/f", "x"}, {"app/", ""}});
  if (!makeDirectoryLink(source_ / "app\\linked", source_ / "real")) {
    GTEST_SKIP() << "directory links cannot be made here";
  }
  WalkRecorder recorder({{"app", kBoth}});
  const auto walked = CopyDir(source_, staging_, recorder);
  ASSERT_TRUE(walked) << walked.error().Message();
  EXPECT_EQ(recorder.handed, (std::vector<Handed>{{"app", FileKind::kDirectory, 0777, 0, ""},
                                                  {"app/linked", FileKind::kDirectory, 0777, 0, ""},
                                                  {"app/linked/f", FileKind::kRegular, 0666, 1, "x"}}));
  EXPECT_EQ(copyOf(staging_), (std::vector<std::string>{"app/", "app/linked/", "app/linked/f=x"}));

  fs::remove_all(source_ / "real");
  fs::remove_all(staging_);
  WalkRecorder again({{"app", kHand}});
  const auto dangling = CopyDir(source_, staging_, again);
  if (dangling) {
    // Wine leaves a link that leads nowhere out of the listing.
    EXPECT_EQ(again.handed, (std::vector<Handed>{{"app", FileKind::kDirectory, 0777, 0, ""}}));
  } else {
    EXPECT_EQ(dangling.error().Message(), "lstat " + PathText(source_ / "app\\linked") + ": no such file or directory");
  }
}

// Handed files are read by the names the listing gives, so each reaches the consumer with its own
// contents; the copy, which knows no case, refuses the second name rather than merging the two, near the
// length limit and past it alike.
TEST_F(CopyDirWin32Test, NamesThatDifferOnlyInCaseKeepTheirOwnContents) {
  if (test_support::ExactlyNamed(dir_).empty()) {
    GTEST_SKIP() << "names that differ only in case are made here through wine alone";
  }
  const std::string segment(60, 'd');
  for (const fs::path& root : {dir_ / "short", dir_ / segment / segment / segment / segment / "long"}) {
    SCOPED_TRACE(root.native().size());
    const fs::path source = root / "project";
    const fs::path staging = root / "staging";
    test_support::WriteTree(source, {{"app/www/", ""}, {"cmd/", ""}});
    const fs::path exact = test_support::ExactlyNamed(source);
    test_support::WriteExactly(exact / "app\\www\\Readme.txt", "A");
    test_support::WriteExactly(exact / "app\\www\\README.txt", "B");
    test_support::WriteExactly(exact / "cmd\\main", "main script");
    test_support::WriteExactly(exact / "cmd\\MAIN", "MAIN script");
    WalkRecorder recorder({{"app", kHand}, {"cmd", kCopy}});

    const auto walked = CopyDir(source, staging, recorder);

    EXPECT_EQ(recorder.handed, (std::vector<Handed>{{"app", FileKind::kDirectory, 0777, 0, ""},
                                                    {"app/www", FileKind::kDirectory, 0777, 0, ""},
                                                    {"app/www/README.txt", FileKind::kRegular, 0666, 1, "B"},
                                                    {"app/www/Readme.txt", FileKind::kRegular, 0666, 1, "A"}}));
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error().Message(), "open " + PathText(staging / "cmd\\main") + ": file exists");
    EXPECT_EQ(copyOf(staging), (std::vector<std::string>{"cmd/", "cmd/MAIN=MAIN script"}));
  }
}

// A name Win32 takes for a device ("NUL.txt" on older systems) is never read from the device: the file
// is read, or the walk fails saying what was opened.
TEST_F(CopyDirWin32Test, NeverReadsADeviceForAFile) {
  test_support::WriteTree(source_, {{"app/", ""}});
  const fs::path exact = test_support::ExactlyNamed(source_);
  if (exact.empty()) GTEST_SKIP() << "a file named as a device is made here through wine alone";
  test_support::WriteExactly(exact / "app\\NUL.txt", "data");
  WalkRecorder recorder({{"app", kHand}});
  const auto walked = CopyDir(source_, staging_, recorder);
  if (walked) {
    ASSERT_EQ(recorder.handed.size(), 2u);
    EXPECT_EQ(recorder.handed[1].contents, "data");
  } else {
    EXPECT_EQ(walked.error().Message(), PathText(source_ / "app\\NUL.txt") + " is a character device");
  }
  // Removed by the name that reaches it, or the scratch directory's removal would try the device forever.
  EXPECT_TRUE(::DeleteFileW((exact / "app\\NUL.txt").c_str()));
}

}  // namespace
}  // namespace vardoutil
