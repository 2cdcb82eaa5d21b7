// CopyDirRouted: what it hands over is what CopyDir would have made (kinds, bits under several umasks,
// sizes, link texts, contents, order), what it copies is what CopyDir copies (an early-read file from
// memory), what it only visits leaves nothing, and every failure is CopyDir's, in CopyDir's order.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/pipes_and_devices.h"
#include "testing/scratch_dir.h"
#include "vardoutil/fs/copy_dir.h"
#include "vardoutil/fs/path_status.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

struct Handed {
  HandedEntry entry;
  std::string contents;
};

// Hands over app/, copies manifest (from memory) and cmd/, visits the rest; ui/ and ui/config are also
// copied.
class Recorder final : public CopyConsumer {
 public:
  TopEntryRoute Route(std::string_view name) override {
    if (name == "app") return TopEntryRoute::kHandOver;
    if (name == "manifest" || name == "cmd") return TopEntryRoute::kCopy;
    return TopEntryRoute::kVisit;
  }
  const EarlyFile* ReadBefore(std::string_view name) override { return name == "manifest" ? &early : nullptr; }
  bool AlsoCopy(std::string_view name) override { return name == "ui" || name == "ui/config"; }
  void Entry(const HandedEntry& entry) override { handed.push_back({entry, ""}); }
  void Contents(std::string_view bytes) override { handed.back().contents.append(bytes); }

  EarlyFile early{.contents = "appname = early\n", .mode = 0640};
  std::vector<Handed> handed;
};

// Every entry below root as CopyDir left it, depth first in byte order of names.
void listCopy(const fs::path& root, const std::string& prefix, std::vector<Handed>& out) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root / prefix)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    const fs::path path = root / relative;
    const auto status = LstatPath(path);
    ASSERT_TRUE(status);
    Handed item{{.name = relative, .kind = status->kind, .mode = status->mode, .size = 0, .linkTarget = {}}, ""};
    if (status->kind == FileKind::kSymlink) item.entry.linkTarget = fs::read_symlink(path).string();
    if (status->kind == FileKind::kRegular) {
      item.contents = test_support::ReadFile(path);
      item.entry.size = item.contents.size();
    }
    out.push_back(item);
    if (status->kind == FileKind::kDirectory) listCopy(root, relative, out);
  }
}

class CopyDirRoutedTest : public test_support::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    source_ = dir_ / "project";
    test_support::WriteTree(source_, {{"manifest", "appname = on disk\n"},
                                      {"cmd/main", "#!/bin/sh\n"},
                                      {"app/bin/run", "#!/bin/sh\necho run\n"},
                                      {"app/data/big", std::string(3 << 20, 'b')},
                                      {"app/data/empty", ""},
                                      {"app/locked/inner", "i"},
                                      {"app/shared/", ""},
                                      {"app/ui/config", "{}"},
                                      {"app/ui/index.html", "<html>"},
                                      {".git/objects/aa", "object"},
                                      {"demo.ozb", "old package"}});
    fs::create_symlink("bin/run", source_ / "app/start");
    ::chmod((source_ / "app/bin/run").c_str(), 0700);
    ::chmod((source_ / "app/data/empty").c_str(), 0604);
    ::chmod((source_ / "app/locked").c_str(), 0555);
    ::chmod((source_ / "app/shared").c_str(), 02775 | S_ISVTX);
  }
  void TearDown() override {
    ::chmod((source_ / "app/locked").c_str(), 0755);
    ScratchDirTest::TearDown();
  }

  fs::path fresh(const std::string& name) {
    const fs::path path = dir_ / name;
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
  }

  fs::path source_;
};

TEST_F(CopyDirRoutedTest, HandsOverWhatTheCopyWouldHaveMade) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    const mode_t saved = ::umask(mask);
    const fs::path reference = fresh("reference");
    const fs::path staging = fresh("staging");
    ASSERT_TRUE(CopyDir(source_, reference));
    ASSERT_TRUE(RoutedCopyMask(staging).has_value());
    EXPECT_EQ(*RoutedCopyMask(staging), mask);
    Recorder recorder;
    ByteProgress progress;
    const auto routed = CopyDirRouted(source_, staging, &progress, recorder);
    ::umask(saved);
    ASSERT_TRUE(routed);

    std::vector<Handed> expected;
    listCopy(reference / "app", "", expected);
    ASSERT_EQ(recorder.handed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const Handed& want = expected[i];
      const Handed& got = recorder.handed[i];
      SCOPED_TRACE(want.entry.name);
      EXPECT_EQ(got.entry.name, want.entry.name);
      EXPECT_EQ(got.entry.kind, want.entry.kind);
      EXPECT_EQ(got.entry.mode, want.entry.mode) << std::oct << got.entry.mode << " " << want.entry.mode;
      EXPECT_EQ(got.entry.size, want.entry.size);
      EXPECT_EQ(got.entry.linkTarget, want.entry.linkTarget);
      EXPECT_TRUE(got.contents == want.contents);
    }
    // Only what the checks read is in the copy; the early file from memory, with its own bits.
    EXPECT_EQ(test_support::ReadFile(staging / "manifest"), "appname = early\n");
    EXPECT_EQ(LstatPath(staging / "manifest")->mode, 0640u);
    EXPECT_EQ(test_support::ReadFile(staging / "cmd/main"), "#!/bin/sh\n");
    EXPECT_EQ(test_support::ReadFile(staging / "app/ui/config"), "{}");
    EXPECT_EQ(LstatPath(staging / "app")->mode, LstatPath(reference / "app")->mode);
    EXPECT_EQ(LstatPath(staging / "app/ui")->mode, LstatPath(reference / "app/ui")->mode);
    for (const char* absent : {"app/ui/index.html", "app/bin", "app/start", ".git", "demo.ozb"}) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(staging / absent))) << absent;
    }
    // Every file counts, visited or not, as CopyDir counts them.
    ByteProgress copied;
    ASSERT_TRUE(CopyDir(source_, fresh("counted"), &copied));
    EXPECT_EQ(progress.done.load(), copied.done.load() - std::string("appname = on disk\n").size() + 16);
  }
}

// A special file under a copied, a handed-over and a visited entry fails as CopyDir fails; with two, the
// walk's first is the one named.
TEST_F(CopyDirRoutedTest, FailsAsTheCopyFails) {
  const auto& pipe = test_support::kSpecialFiles[0];
  const std::vector<std::vector<std::string>> placements = {
      {"cmd/pipe"}, {"app/data/pipe"}, {".git/pipe"}, {"zz/pipe"}, {"app/data/pipe", ".git/pipe"},
      {"cmd/pipe", "app/data/pipe"}};
  for (const auto& places : placements) {
    SCOPED_TRACE(places.front());
    for (const std::string& place : places) {
      fs::create_directories((source_ / place).parent_path());
      ASSERT_TRUE(test_support::MakeSpecialFile(source_ / place, pipe.kind));
    }
    const auto copied = CopyDir(source_, fresh("reference"));
    Recorder recorder;
    const auto routed = CopyDirRouted(source_, fresh("staging"), nullptr, recorder);
    ASSERT_FALSE(copied);
    ASSERT_FALSE(routed);
    EXPECT_EQ(routed.error().Message(), copied.error().Message());
    for (const std::string& place : places) fs::remove(source_ / place);
  }
}

}  // namespace
}  // namespace vardoutil
