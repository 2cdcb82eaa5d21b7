// What the build reads of a project and how: links resolved where they stand in the project and refused
// when they lead out of it, whatever follows them (the payload, the manifest, a file the checks read); the
// checks before the payload, which a failed check leaves unread; a file that changes while it is read; a
// name app.tgz would take twice; and failure lines that show a name's control characters escaped.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"
#include "tests/cli/stepped_run.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

class ProjectLinksTest : public SampleProjectTest {
 protected:
  Outcome build() {
    return RunProgram("/usr/bin/env", {"TMPDIR=" + tmp_.string(), BinaryPath(), "build", project_.string()}, work_);
  }
  void replaceByLink(const std::string& name, const std::string& target) {
    fs::remove_all(project_ / name);
    fs::create_symlink(target, project_ / name);
  }
  bool workIsEmpty() const { return fs::is_empty(work_); }
  std::string failure(const std::string& line) const { return kVerifying + "Packing failed. " + line + "\n"; }
};

// The link was resolved in the staging directory, where ../payload is TMPDIR's payload, which anyone may
// make; or it led anywhere on the builder's machine.
TEST_F(ProjectLinksTest, AnAppThatLeadsOutsideFailsTheBuild) {
  WriteTree(dir_.Path(), {{"payload/real.txt", "real"}, {"tmp/payload/from-tmpdir.txt", "WRONG"}});
  const struct {
    const char* target;
  } cases[] = {{"../payload"}, {"/etc"}, {"../project/app2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    replaceByLink("app", c.target);
    EXPECT_EQ(build(), (Outcome{failure(std::string("The link \"app\" leads outside the project, to \"") + c.target +
                                        "\""),
                                "", 1}));
    EXPECT_TRUE(workIsEmpty());
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp_), fs::directory_iterator()), 1);  // payload/ alone
  }
}

// The project itself as app (the staging copy was packed as the payload) goes round in a circle.
TEST_F(ProjectLinksTest, AnAppThatIsTheProjectItselfFailsTheBuild) {
  replaceByLink("app", ".");
  EXPECT_EQ(build(), (Outcome{kVerifying + "Packing failed. The link \"app\" leads to the project itself\n", "", 1}));
  EXPECT_TRUE(tmpIsEmpty());
}

// The checksum was saved through the staged link, into the builder's own file.
TEST_F(ProjectLinksTest, AManifestOutsideIsNeitherReadNorWritten) {
  const fs::path outside = dir_.Path() / "outside.ini";
  fs::copy_file(project_ / "manifest", outside);
  const std::string before = ReadFile(outside);
  replaceByLink("manifest", outside.string());
  EXPECT_EQ(build(), (Outcome{failure("The link \"manifest\" leads outside the project, to \"" + outside.string() +
                                      "\""),
                              "", 1}));
  EXPECT_EQ(ReadFile(outside), before);
  EXPECT_TRUE(tmpIsEmpty());
}

// A pipe made the build wait for ever after "Verifying files...", and a device was read until memory ran out;
// a link to one is refused, not followed, whichever file the checks read it stands for.
TEST_F(ProjectLinksTest, AFileTheChecksReadThatLeadsToAPipeOrADeviceIsRefused) {
  const fs::path fifo = dir_.Path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WriteTree(project_, {{"wizard/install", "[]"}});
  for (const char* name : {"manifest", "config/resource", "config/privilege", "wizard/install", "app/ui/config"}) {
    for (const std::string& target : {fifo.string(), std::string("/dev/zero")}) {
      SCOPED_TRACE(std::string(name) + " -> " + target);
      const std::string saved = ReadFile(project_ / name);
      replaceByLink(name, target);
      const Outcome outcome = build();
      EXPECT_EQ(outcome.status, 1);
      EXPECT_TRUE(outcome.out.ends_with(" leads outside the project, to \"" + target + "\"\n")) << outcome.out;
      fs::remove(project_ / name);
      WriteTree(project_, {{name, saved}});
      EXPECT_TRUE(tmpIsEmpty());
    }
  }
}

// Links inside the project lead where they always did: the manifest's own file gets the checksum in the
// package, a check reads through a link to a directory.
TEST_F(ProjectLinksTest, LinksInsideTheProjectAreFollowedThere) {
  const std::string manifest = ReadFile(project_ / "manifest");
  WriteTree(project_, {{"meta/manifest.ini", manifest}, {"lang/en-US", "hello"}});
  replaceByLink("manifest", "meta/manifest.ini");
  fs::create_symlink("lang", project_ / "i18n");
  EXPECT_EQ(build(), (Outcome{kSuccess, "", 0}));
  EXPECT_EQ(ReadFile(project_ / "meta/manifest.ini"), manifest);
  const Outcome listed = RunProgram("/usr/bin/tar", {"-tvzf", (work_ / "demo.ozb").string()});
  EXPECT_TRUE(std::regex_search(listed.out, std::regex("\n-[^\n]* manifest\n"))) << listed.out;
  EXPECT_TRUE(std::regex_search(listed.out, std::regex("\nl[^\n]* i18n -> lang\n"))) << listed.out;
}

// app/'s own config and the project's would both be config in app.tgz, and unpacking keeps only one.
TEST_F(ProjectLinksTest, AnAppConfigFailsTheBuild) {
  for (const std::vector<test_support::Node>& tree : {std::vector<test_support::Node>{{"app/config/privilege", "{}"}},
                                                       std::vector<test_support::Node>{{"app/config", "a file"}}}) {
    SCOPED_TRACE(tree.front().path);
    WriteTree(project_, tree);
    EXPECT_EQ(build(), (Outcome{kVerifying + "Packing in progress...\n" +
                                    "Packing failed. The name config in app.tgz is taken by the project's config: "
                                    "app/config would be lost on install\n",
                                "", 1}));
    EXPECT_TRUE(workIsEmpty());
    fs::remove_all(project_ / "app/config");
  }
}

// The bytes the build reads from the project, as strace counts them.
std::uint64_t bytesRead(const std::string& trace) {
  std::uint64_t bytes = 0;
  const std::regex call(R"(\b(read|pread64)\([^\n]*\) = (\d+)\n)");
  for (auto it = std::sregex_iterator(trace.begin(), trace.end(), call); it != std::sregex_iterator(); ++it) {
    bytes += std::stoull((*it)[2]);
  }
  return bytes;
}

// A typo in the manifest costs a listing of app/, not its whole reading and compression.
TEST_F(ProjectLinksTest, AFailedCheckLeavesThePayloadUnread) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace here";
  std::string payload(16 << 20, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::string manifest = ReadFile(project_ / "manifest");
  manifest.replace(manifest.find("\"demo\""), 6, "\"-demo\"");
  WriteTree(project_, {{"app/data", payload}, {"manifest", manifest}});
  const fs::path trace = dir_.Path() / "trace";
  const Outcome outcome = RunProgram("/usr/bin/strace", {"-f", "-qq", "-e", "trace=read,pread64", "-o", trace.string(),
                                                          "/usr/bin/env", "TMPDIR=" + tmp_.string(), BinaryPath(),
                                                          "build", project_.string()},
                                     work_);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.out.starts_with(kVerifying + "Packing failed. The value of appname in manifest is invalid.")) << outcome.out;
  EXPECT_LT(bytesRead(ReadFile(trace)), 4u << 20);
}

// The file's place in the staging directory's listing of open files of the stopped build.
bool holdsOpen(pid_t pid, const fs::path& file) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    if (fs::read_symlink(fd.path(), error) == file) return true;
  }
  return false;
}

// Packed torn (neither its old nor its new contents) or cut short, with "Packing successfully".
TEST_F(ProjectLinksTest, AFileThatChangesWhileItIsReadFailsTheBuild) {
  const fs::path big = project_ / "app/big";
  WriteTree(project_, {{"app/big", std::string(192 << 20, 'a')}});
  WriteTree(work_, {{"demo.ozb", "previous package"}});
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"written in place", [&] {
         std::fstream file(big, std::ios::in | std::ios::out | std::ios::binary);
         file.write(std::string(5 << 20, 'b').data(), 5 << 20);
       }},
      {"appended to", [&] { std::ofstream(big, std::ios::app | std::ios::binary) << "more"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SteppedRun run({"build", project_.string()}, work_, tmp_);
    bool changed = false;
    while (run.Step(std::chrono::microseconds(2000))) {
      if (!holdsOpen(run.Pid(), fs::canonical(big))) continue;
      c.change();
      changed = true;
      break;
    }
    ASSERT_TRUE(changed) << "the build never stood with the file open";
    const Outcome outcome = run.Finish();
    EXPECT_TRUE(outcome.out.starts_with("Packing failed. Copy pack " + project_.string() + " to tmp dir "))
        << outcome.out;
    EXPECT_TRUE(outcome.out.ends_with(" error : file " + big.string() + " changed while it was read")) << outcome.out;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(tmpIsEmpty());
    EXPECT_EQ(ReadFile(work_ / "demo.ozb"), "previous package");
    EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 1);
  }
}

// A name may hold a line break or an escape sequence; the failure line shows them escaped.
TEST_F(ProjectLinksTest, FailureLinesShowControlCharactersEscaped) {
  const fs::path odd = project_ / "notes\n\x1b[2Jx";
  ASSERT_EQ(::mkfifo(odd.c_str(), 0600), 0);
  const Outcome outcome = build();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(outcome.out.ends_with(project_.string() + "/notes\\n\\x1b[2Jx is a named pipe")) << outcome.out;
}

}  // namespace
}  // namespace cli
