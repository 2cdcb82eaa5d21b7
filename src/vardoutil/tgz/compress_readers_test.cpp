// The archives of CompressMultipleToTgz as independent readers see them: python's tarfile for every
// header field and the gzip member, GNU tar and bsdtar for listings and long names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/bytes.h"
#include "testing/commands.h"
#include "testing/scratch_dir.h"
#include "testing/tar_reading.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/tgz/compress.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace vardoutil {
namespace {

namespace fs = std::filesystem;
using test_support::RunCommand;
using test_support::ShellQuote;

// One line per member: name, type, octal mode, size, mtime, link name, uid, gid, user and group
// names, device numbers and the PAX keys; then the gzip header and the member count.
constexpr const char* kPythonLister = R"(
import sys, tarfile, zlib
data = open(sys.argv[1], 'rb').read()
with tarfile.open(sys.argv[1], 'r:gz') as archive:
    for m in archive:
        print(m.name, m.type.decode(), oct(m.mode), m.size, int(m.mtime), repr(m.linkname), m.uid, m.gid,
              repr(m.uname), repr(m.gname), m.devmajor, m.devminor, ','.join(sorted(m.pax_headers)))
members, rest = 0, data
while rest:
    d = zlib.decompressobj(31)
    d.decompress(rest)
    if not d.eof: sys.exit('truncated gzip member')
    members, rest = members + 1, d.unused_data
print(data[:10].hex(), 'members', members)
)";

// Builds real files, links, pipes and device nodes, archives them, and compares what each outside
// tool prints with literal text. The helpers check a command's exit status with EXPECT rather than
// ASSERT because they return a value, which gtest's ASSERT macros do not allow.
class CompressReadersTest : public test_support::ScratchDirTest {
 protected:
  void SetUp() override {
    if (test_support::kWindows) GTEST_SKIP() << "no reader tools under wine";
    for (const char* tool : {"python3", "tar", "bsdtar"}) {
      if (!test_support::HaveTool(tool)) GTEST_SKIP() << tool << " not available";
    }
    // GTEST_SKIP returns from SetUp, so this is reached only when every tool was found.
    ScratchDirTest::SetUp();
  }

  // The lister exits with an error on a cut gzip member, so a truncated archive fails the status
  // check here even if its entries could be listed.
  std::string python(const fs::path& archive) {
    const fs::path script = writeFile("lister.py", kPythonLister);
    const auto result = RunCommand("python3 " + ShellQuote(PathText(script)) + " " + ShellQuote(PathText(archive)));
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
  }

  // The command goes into the shell line unquoted, so a caller can put further variable
  // assignments in front of the tool, as with LC_ALL below. The archive is appended last, so the
  // command must end with the option that takes it, as in -tvzf. TZ=UTC keeps the printed times
  // independent of the machine.
  std::string tool(const std::string& command, const fs::path& archive) {
    const auto result = RunCommand("TZ=UTC " + command + " " + ShellQuote(PathText(archive)));
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
  }

#ifndef _WIN32
  // Sets access and modification time alike. Without AT_SYMLINK_NOFOLLOW the call would go through
  // root/link to a target that does not exist, and through dirlink to root itself.
  void setTime(const std::string& relative, time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, pathTo(relative).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << relative;
  }
  // chmod sets the exact bits, whereas modes given at creation are reduced by the umask. It
  // follows links, so it is used on other kinds of path only.
  void setMode(const std::string& relative, mode_t mode) { ASSERT_EQ(::chmod(pathTo(relative).c_str(), mode), 0); }
#endif
};

#ifndef _WIN32
// Stores one path of each supported kind with fixed modes and times, so that every printed column
// can be predicted.
TEST_F(CompressReadersTest, ReadersAgreeOnEveryHeaderField) {
  writeFile("root/file.txt", "hello\n");
  writeFile("root/run.sh", "#!/bin/sh\n");
  makeDir("root/shared");
  ASSERT_EQ(::symlink("../elsewhere", pathTo("root/link").c_str()), 0);
  ASSERT_EQ(::mkfifo(pathTo("root/pipe").c_str(), 0600), 0);
  // Devices need privileges; their lines are expected where they are granted.
  const bool devices = ::mknod(pathTo("root/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                       ::mknod(pathTo("root/disk").c_str(), S_IFBLK | 0660, makedev(7, 0)) == 0;
  ASSERT_EQ(::symlink("root", pathTo("dirlink").c_str()), 0);
  // The modes cover the three special bits: setgid on root, setuid on run.sh and sticky on shared.
  setMode("root", 02750);
  setMode("root/file.txt", 0640);
  setMode("root/run.sh", 04755);
  setMode("root/shared", 01777);
  if (devices) {
    setMode("root/null", 0666);
    setMode("root/disk", 0660);
    setTime("root/null", 1600000000, 0);
    setTime("root/disk", 1600000000, 0);
  }
  setTime("root/file.txt", 1600000000, 500000000);  // half a second: rounds up
  // One nanosecond short of half a second, so the stored time stays 1600000000 while file.txt
  // above becomes 1600000001.
  setTime("root/run.sh", 1600000000, 499999999);
  setTime("root/link", 1500000000, 0);
  setTime("root/pipe", 1600000000, 0);
  setTime("root/shared", 1600000000, 0);
  // Must come after the last entry is created in root, since adding an entry updates the
  // directory's own modification time.
  setTime("root", 1600000000, 0);
  setTime("dirlink", 1500000000, 0);

  // A listed link to a directory is one link entry; nothing below it is stored.
  ASSERT_TRUE(CompressMultipleToTgz(pathTo("out.tgz"), {pathTo("root"), pathTo("dirlink")}));

  // Two separate strings, because byte order puts disk before file.txt but null between link and
  // pipe. Both show device numbers 0 0, as the archiver fills in none from the nodes made with 7,0
  // and 1,3.
  const std::string diskPython = devices ? "root/disk 4 0o660 0 1600000000 '' 0 0 '' '' 0 0 \n" : "";
  const std::string nullPython = devices ? "root/null 3 0o666 0 1600000000 '' 0 0 '' '' 0 0 \n" : "";
  // The second column is the tar type: 5 directory, 0 regular file, 2 symbolic link, 6 pipe, 3 and
  // 4 character and block device. Each entry line ends in a space because its list of PAX keys is
  // empty. The last line pins a gzip header with a zero modification time and a single member.
  EXPECT_EQ(python(pathTo("out.tgz")),
            "root 5 0o2750 0 1600000000 '' 0 0 '' '' 0 0 \n" + diskPython +
                "root/file.txt 0 0o640 6 1600000001 '' 0 0 '' '' 0 0 \n"
                "root/link 2 0o777 0 1500000000 '../elsewhere' 0 0 '' '' 0 0 \n" +
                nullPython +
                "root/pipe 6 0o600 0 1600000000 '' 0 0 '' '' 0 0 \n"
                "root/run.sh 0 0o4755 10 1600000000 '' 0 0 '' '' 0 0 \n"
                "root/shared 5 0o1777 0 1600000000 '' 0 0 '' '' 0 0 \n"
                "dirlink 2 0o777 0 1500000000 'root' 0 0 '' '' 0 0 \n"
                "1f8b08000000000000ff members 1\n");

  const std::string diskGnu = devices ? "brw-rw---- 0/0             0,0 2020-09-13 12:26:40 root/disk\n" : "";
  const std::string nullGnu = devices ? "crw-rw-rw- 0/0             0,0 2020-09-13 12:26:40 root/null\n" : "";
  // --full-time prints seconds, which makes the rounding visible: 1600000000 is 12:26:40 UTC, and
  // file.txt shows 12:26:41.
  EXPECT_EQ(tool("tar --numeric-owner --full-time -tvzf", pathTo("out.tgz")),
            "drwxr-s--- 0/0               0 2020-09-13 12:26:40 root\n" + diskGnu +
                "-rw-r----- 0/0               6 2020-09-13 12:26:41 root/file.txt\n"
                "lrwxrwxrwx 0/0               0 2017-07-14 02:40:00 root/link -> ../elsewhere\n" +
                nullGnu +
                "prw------- 0/0               0 2020-09-13 12:26:40 root/pipe\n"
                "-rwsr-xr-x 0/0              10 2020-09-13 12:26:40 root/run.sh\n"
                "drwxrwxrwt 0/0               0 2020-09-13 12:26:40 root/shared\n"
                "lrwxrwxrwx 0/0               0 2017-07-14 02:40:00 dirlink -> root\n");

  const std::string diskBsd = devices ? "brw-rw----  0 0      0         0,0 Sep 13  2020 root/disk\n" : "";
  const std::string nullBsd = devices ? "crw-rw-rw-  0 0      0         0,0 Sep 13  2020 root/null\n" : "";
  // For times this old bsdtar prints the day and year only, so this listing checks modes, sizes
  // and links but not the rounded second.
  EXPECT_EQ(tool("bsdtar -tvzf", pathTo("out.tgz")),
            "drwxr-s---  0 0      0           0 Sep 13  2020 root\n" + diskBsd +
                "-rw-r-----  0 0      0           6 Sep 13  2020 root/file.txt\n"
                "lrwxrwxrwx  0 0      0           0 Jul 14  2017 root/link -> ../elsewhere\n" +
                nullBsd +
                "prw-------  0 0      0           0 Sep 13  2020 root/pipe\n"
                "-rwsr-xr-x  0 0      0          10 Sep 13  2020 root/run.sh\n"
                "drwxrwxrwt  0 0      0           0 Sep 13  2020 root/shared\n"
                "lrwxrwxrwx  0 0      0           0 Jul 14  2017 dirlink -> root\n");
}

TEST_F(CompressReadersTest, ReadersAgreeOnLongAndNonAsciiNames) {
  const std::string a50 = "long/" + std::string(50, 'a');
  // 55 + 1 + 50 + 1 + 20 = 127 bytes, over the 100 of the ustar name field, but a slash lets it be
  // split between prefix and name.
  const std::string deep = a50 + "/" + std::string(50, 'b') + "/" + std::string(20, 'c');
  // The last element alone has 120 bytes, so no split at a slash brings the name down to 100.
  const std::string unsplittable = "long/" + std::string(120, 'd');
  const std::string nonAscii = "long/\xc3\xbcn\xc3\xaf.txt";
  // 150 bytes exceed the 100-byte link name field, which has no prefix to spill into.
  const std::string target(150, 't');
  writeFile(deep, "deep");
  writeFile(unsplittable, "unsplittable");
  writeFile(nonAscii, "non-ASCII");
  ASSERT_EQ(::symlink(target.c_str(), pathTo("long/link").c_str()), 0);

  ASSERT_TRUE(CompressMultipleToTgz(pathTo("out.tgz"), {pathTo("long")}));

  // The deep name fits the ustar prefix; the others need extended headers.
  const auto listing = RunCommand(
      "python3 -c 'import sys, tarfile\n"
      "for m in tarfile.open(sys.argv[1]): print(m.name, m.linkname, \",\".join(sorted(m.pax_headers)))' " +
      ShellQuote(PathText(pathTo("out.tgz"))));
  // Two spaces after a name mean an empty link name and no PAX keys. The keys path and linkpath
  // show exactly which entries got an extended header. The non-ASCII name comes last because its
  // first byte, 0xc3, sorts after every ASCII letter.
  EXPECT_EQ(listing.output, "long  \n" + a50 + "  \n" + a50 + "/" + std::string(50, 'b') + "  \n" + deep + "  \n" +
                                unsplittable + "  path\nlong/link " + target + " linkpath\n" + nonAscii + "  path\n");

  const std::string names = "long\n" + a50 + "\n" + a50 + "/" + std::string(50, 'b') + "\n" + deep + "\n" +
                            unsplittable + "\nlong/link\n" + nonAscii + "\n";
  // A fresh system's C locale would make the tools escape or refuse the non-ASCII name.
  EXPECT_EQ(tool("LC_ALL=C.UTF-8 tar -tzf", pathTo("out.tgz")), names);
  EXPECT_EQ(tool("LC_ALL=C.UTF-8 bsdtar -tzf", pathTo("out.tgz")), names);

  // Extracts into a directory of its own, so that the checks below read extracted files and not
  // the originals under long.
  makeDir("x");
  const auto extracted =
      RunCommand("LC_ALL=C.UTF-8 bsdtar -xzf " + ShellQuote(PathText(pathTo("out.tgz"))) + " -C " + ShellQuote(PathText(pathTo("x"))));
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  EXPECT_EQ(test_support::ReadFile(pathTo("x/" + deep)), "deep");
  EXPECT_EQ(test_support::ReadFile(pathTo("x/" + unsplittable)), "unsplittable");
  EXPECT_EQ(test_support::ReadFile(pathTo("x/" + nonAscii)), "non-ASCII");
  // The target does not exist, so the link's text is read instead of following it.
  EXPECT_EQ(fs::read_symlink(pathTo("x/long/link")).string(), target);
}
#endif

}  // namespace
}  // namespace vardoutil
