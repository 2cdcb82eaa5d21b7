// The build streams app/ into the package while it copies the rest: the package read back by Python's
// tarfile, with the manifest's checksum that of the app.tgz inside; the same package from a working
// directory inside the project, whose temporary package file is never read into itself; a project named
// through a link; a package that cannot be written is reported where it always was; a failed check leaves
// nothing. (frozen_packages.py holds the packages of a whole table of projects.)
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Each member of the package: name, type, mode, time, size and a digest of its contents; app.tgz's own
// entries the same way, and the manifest with its checksum line apart. Ends with whether the manifest's
// checksum is the MD5 of the app.tgz in the package.
const char* const kDescribe = R"py(
import hashlib, io, re, sys, tarfile
def describe(archive, prefix):
    for entry in archive:
        data = archive.extractfile(entry).read() if entry.isreg() else b""
        shown = re.sub(rb"\nchecksum *= *\S*", b"", data) if entry.name == "manifest" else data
        print(prefix + entry.name, entry.type.decode(), oct(entry.mode), entry.mtime, entry.size, entry.linkname,
              hashlib.sha256(shown).hexdigest())
        if entry.name == "app.tgz":
            with tarfile.open(fileobj=io.BytesIO(data)) as inner:
                describe(inner, "app.tgz:")
with tarfile.open(sys.argv[1]) as package:
    describe(package, "")
    app = package.extractfile("app.tgz").read()
    manifest = package.extractfile("manifest").read()
checksum = re.search(rb"checksum *= *\"?([0-9a-f]*)", manifest).group(1).decode()
print("checksum matches" if hashlib.md5(app).hexdigest() == checksum else "checksum differs")
)py";

std::string describe(const fs::path& package) {
  return RunProgram("/usr/bin/python3", {"-c", kDescribe, package.string()}).out;
}

std::string manifestLaunching(const std::string& name) {
  std::string manifest = kProject.front().content;
  const std::string launch = "demo.Application";
  return manifest.replace(manifest.find(launch), launch.size(), name);
}

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class StreamedBuildTest : public SampleProjectTest {
 protected:
  void SetUp() override {
    SampleProjectTest::SetUp();
    WriteTree(project_, {{"app/data/big", randomBytes(3 << 20, 1)},
                         {"app/data/empty", ""},
                         {"app/bin/run", "#!/bin/sh\n"},
                         {"app/locked/inner", "i"},
                         {".git/objects/pack", randomBytes(1 << 20, 2)}});
    fs::create_symlink("bin/run", project_ / "app/start");
    fs::permissions(project_ / "app/bin/run", static_cast<fs::perms>(0700));
    fs::permissions(project_ / "app/locked", static_cast<fs::perms>(0555));
  }

  // Builds the project from workingDir with the given environment.
  Outcome build(const fs::path& workingDir, const std::vector<std::string>& environment = {}) {
    fs::create_directories(workingDir);
    std::vector<std::string> args{"TMPDIR=" + tmp_.string()};
    args.insert(args.end(), environment.begin(), environment.end());
    args.insert(args.end(), {BinaryPath(), "build", project_.string()});
    return RunProgram("/usr/bin/env", args, workingDir);
  }
};

TEST_F(StreamedBuildTest, PackageHoldsWhatTheProjectHolds) {
  const std::vector<std::string> epoch{"SOURCE_DATE_EPOCH=1000000000"};
  ASSERT_EQ(build(work_, epoch), (Outcome{kSuccess, "", 0}));
  const std::string package = describe(work_ / "demo.ozb");
  EXPECT_TRUE(package.ends_with("checksum matches\n")) << package;
  for (const char* name : {"app.tgz:data/big ", "app.tgz:start 2 0o777 ", "app.tgz:locked 5 0o555 ", "manifest "}) {
    EXPECT_NE(package.find(std::string("\n") + name), std::string::npos) << name << "\n" << package;
  }
  EXPECT_EQ(package.find(".git"), std::string::npos);

  // From inside app/, the package's temporary file lies in what is read: it is left out, and the folder
  // holding it is packed empty.
  const fs::path inside = project_ / "app/out";
  ASSERT_EQ(build(inside, epoch), (Outcome{kSuccess, "", 0}));
  const std::string fromInside = describe(inside / "demo.ozb");
  EXPECT_NE(fromInside.find("\napp.tgz:out 5 "), std::string::npos) << fromInside;
  EXPECT_EQ(fromInside.find("app.tgz:out/"), std::string::npos) << fromInside;
  EXPECT_TRUE(fromInside.ends_with("checksum matches\n")) << fromInside;
  EXPECT_TRUE(tmpIsEmpty());
}

// A project path that names a directory through links builds that directory; one that names a file fails
// at the copy, saying that it is not a directory.
TEST_F(StreamedBuildTest, ProjectPathsThroughLinksAndFiles) {
  fs::create_directory_symlink(project_, dir_.Path() / "current");
  for (const char* name : {"current", "current/"}) {
    SCOPED_TRACE(name);
    const fs::path work = work_ / (std::string("through ") + (name[7] ? "slash" : "link"));
    fs::create_directories(work);
    const Outcome outcome = RunProgram(
        "/usr/bin/env", {"TMPDIR=" + tmp_.string(), BinaryPath(), "build", (dir_.Path() / name).string()}, work);
    EXPECT_EQ(outcome, (Outcome{kSuccess, "", 0}));
  }
  const fs::path file = project_ / "manifest";
  const Outcome outcome = RunProgram("/usr/bin/env", {"TMPDIR=" + tmp_.string(), BinaryPath(), "build", file.string()}, work_);
  const std::regex expected("Packing failed\\. Copy pack " + file.string() + " to tmp dir " + tmp_.string() +
                            "/ostrel\\.[0-9]+ error : open " + file.string() + ": not a directory");
  EXPECT_TRUE(std::regex_match(outcome.out, expected)) << outcome.out;
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(tmpIsEmpty());
}

// A check that fails after app/ went into the package leaves neither the package nor its temporary file.
TEST_F(StreamedBuildTest, FailedChecksLeaveNoPackage) {
  const struct Case {
    const char* name;
    std::vector<test_support::Node> change;
    std::string out;
  } cases[] = {
      {"entry ID",
       {{"app/ui/config", R"({".url": {"demo.Application.with.a.very.long.name": {"title": "Demo"}}})"}},
       "Verifying files...\n"
       "Packing failed. The entry ID \"demo.Application.with.a.very.long.name\" exceeds the 32-character limit.\n"},
      {"launch name",
       {{"manifest", manifestLaunching("demo.Other")}},
       "Verifying files...\nPacking in progress...\nPacking failed. The value of desktop_applaunchname in manifest "
       "does not match any entry name defined in app/ui/config\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTree(project_, kProject);
    WriteTree(project_, c.change);
    const fs::path work = work_ / c.name;
    WriteTree(work, {{"demo.ozb", "previous package"}});
    const Outcome streamed = build(work);
    EXPECT_EQ(streamed.status, 1);
    EXPECT_EQ(streamed.out, c.out);
    EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 1);
    EXPECT_EQ(ReadFile(work / "demo.ozb"), "previous package");
    EXPECT_TRUE(tmpIsEmpty());
  }
}

// A working directory on a file system too small for the package: the write fails while app/ is being
// streamed, and the build says so where it always has, after the checks and with the same words. Needs a
// private mount namespace (root).
TEST_F(StreamedBuildTest, ReportsAFullOutputDirectoryWhereItAlwaysDid) {
  const std::string script = "mount -t tmpfs -o size=512k tmpfs '" + work_.string() + "' || exit 99; cd '" +
                             work_.string() + "'; printf 'previous package' > demo.ozb; env TMPDIR='" + tmp_.string() +
                             "' '" + BinaryPath() + "' build '" + project_.string() +
                             "'; echo \"status $?\"; ls -A; cat demo.ozb";
  const Outcome outcome = RunProgram("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script});
  if (outcome.status == 99 || outcome.status == 1) GTEST_SKIP() << "no private mount here: " << outcome.err;
  const std::regex expected(
      "Verifying files\\.\\.\\.\nPacking in progress\\.\\.\\.\nPacking failed\\. Compress " + tmp_.string() +
      "/ostrel\\.[0-9]+ file error : write " + work_.string() +
      "/demo\\.ozb\\.[0-9]+\\.tmp: no space left on device\nstatus 1\ndemo\\.ozb\nprevious package");
  EXPECT_TRUE(std::regex_match(outcome.out, expected)) << outcome.out;
  EXPECT_TRUE(tmpIsEmpty());
}

}  // namespace
}  // namespace cli
