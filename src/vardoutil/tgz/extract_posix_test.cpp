// Extractor tests that need POSIX: permission bits, and archives written by other tar programs.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/extracting.h"
#include "testing/scratch_dir.h"
#include "testing/tar_building.h"
#include "vardoutil/tgz/extract.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;
using test_support::Dir;
using test_support::ExtractBytes;
using test_support::File;
using test_support::ModeOf;
using test_support::TarBuilder;

class ExtractPosix : public ::testing::Test {
 protected:
  void SetUp() override { savedMask_ = ::umask(022); }
  void TearDown() override { ::umask(savedMask_); }
  test_support::ScratchDir scratch_;
  mode_t savedMask_ = 0;
};

TEST_F(ExtractPosix, AppliesPermissionBits) {
  const fs::path out = scratch_.Path() / "out";
  fs::create_directories(out / "existing");
  fs::permissions(out / "existing", fs::perms(0750));
  const std::string archive = TarBuilder()
                                  .Add(File("a/b/f", "x", 0644))
                                  .Add(Dir("a", 0700))
                                  .Add(Dir("new/deep", 0700))
                                  .Add(Dir("existing", 0700))
                                  .Add(File("exec", "x", 0755))
                                  .Add(File("setuid", "x", 04755))
                                  .Add(File("private", "x", 0600))
                                  .Add(File("wide", "x", 0777))
                                  .Finish();
  const auto result = ExtractBytes(archive, out);
  ASSERT_TRUE(result) << result.error().Message();
  struct Case {
    const char* path;
    std::uint32_t want;
  } const cases[] = {
      {"a", 0755},  // made as a parent before its own entry came
      {"a/b", 0755},         {"a/b/f", 0644},    {"new", 0700}, {"new/deep", 0700}, {"existing", 0750},
      {"exec", 0755},        {"setuid", 0755},   {"private", 0600},
      {"wide", 0777},  // set after creation, so the mask does not apply
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ModeOf(out / c.path), c.want);
  }
}

// Runs a shell command in dir; false when it fails (the tool may be missing).
bool run(const fs::path& dir, const std::string& command) {
  return std::system(("cd '" + dir.string() + "' && (" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(ExtractPosix, ReadsArchivesOfOtherTarPrograms) {
  const fs::path& dir = scratch_.Path();
  const fs::path src = dir / "src";
  fs::create_directories(src / "dir/sub");
  test_support::WriteFile(src / "dir/file.txt", "hello");
  test_support::WriteFile(src / "dir/sub/empty", "");
  test_support::WriteFile(src / "caf\xc3\xa9.txt", std::string(5000, 'c'));
  fs::create_symlink("dir/file.txt", src / "link");
  fs::create_hard_link(src / "dir/file.txt", src / "hard");
  const fs::path deep = src / "long" / std::string(70, 'd') / std::string(60, 'e');
  fs::create_directories(deep);
  test_support::WriteFile(deep / (std::string(90, 'f') + ".txt"), "deep");
  const auto shortNames = "--exclude=src/long";  // v7 holds no name beyond 99 bytes
  const auto python = [](const char* mode, const char* format) {
    return std::string("python3 -c \"import tarfile; t = tarfile.open('a', '") + mode + "', format=tarfile." + format +
           "); t.add('src'); t.close()\"";
  };
  struct Case {
    const char* name;
    std::string command;
    bool shortNamesOnly = false;
  } const cases[] = {
      {"GNU tar ustar", "tar --format=ustar -czf a src"},
      {"GNU tar pax", "tar --format=pax -czf a src"},
      {"GNU tar gnu", "tar --format=gnu -cf a src"},
      {"GNU tar v7", std::string("tar --format=v7 ") + shortNames + " -cf a src", true},
      {"two gzip members", "tar --format=gnu -cf t src && head -c 3000 t | gzip > a && tail -c +3001 t | pigz >> a"},
      {"bsdtar ustar", "bsdtar --format ustar -czf a src"},
      {"bsdtar pax", "bsdtar --format pax -cf a src"},
      {"bsdtar gnutar", "bsdtar --format gnutar -czf a src"},
      {"python ustar", python("w:gz", "USTAR_FORMAT")},
      {"python pax", python("w", "PAX_FORMAT")},
      {"python gnu", python("w:gz", "GNU_FORMAT")},
  };
  const auto want = test_support::ListTree(src);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "out");
    fs::remove(dir / "a");
    if (!run(dir, c.command)) {
      ADD_FAILURE() << "could not run: " << c.command;
      continue;
    }
    const auto result = ExtractTarGz(dir / "a", dir / "out");
    ASSERT_TRUE(result) << result.error().Message();
    auto expected = want;
    if (c.shortNamesOnly) {
      std::erase_if(expected, [](const std::string& line) { return line.substr(2).starts_with("long"); });
    }
    EXPECT_EQ(test_support::ListTree(dir / "out" / "src"), expected);
  }
}

TEST_F(ExtractPosix, FirstEntryOfADotArchiveIsTheDestination) {
  const fs::path& dir = scratch_.Path();
  fs::create_directories(dir / "src/d");
  test_support::WriteFile(dir / "src/d/f", "x");
  ASSERT_TRUE(run(dir, "tar -C src -czf a ."));
  fs::create_directories(dir / "out");
  fs::permissions(dir / "out", fs::perms(0700));
  const auto result = ExtractTarGz(dir / "a", dir / "out");
  ASSERT_TRUE(result) << result.error().Message();
  EXPECT_EQ(test_support::ListTree(dir / "out"), (std::vector<std::string>{"d d", "f d/f=x"}));
  EXPECT_EQ(ModeOf(dir / "out"), 0700u);
}

}  // namespace
}  // namespace vardoutil
