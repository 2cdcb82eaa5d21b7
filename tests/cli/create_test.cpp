// ostrel create end to end: the sample chosen by template and switch, the exact output, the created tree
// with its kinds, modes and contents, the validation messages and the failures that leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "testing/expected_help.h"
#include "tests/cli/harness.h"
#include "tests/cli/sample_project.h"

namespace cli {
namespace {

using test_support::ReadFile;

namespace fs = std::filesystem;

using test_support::kCreateHelp;

// The complete standard output of a create that worked. The tests compare it byte for byte, so a
// change to the tool's wording, spacing or blank lines has to be repeated here. The name goes in
// twice, once quoted and once as the directory.
std::string success(const std::string& name) {
  return "ostrel create\n"
         "\n"
         "Success! Created '" + name + "' in the directory ./" + name + "\n"
         "Here are some tips you may need:\n"
         "1. manifest \u2013 Configure your application's metadata (e.g., appname, version, dependencies).\n"
         "2. app directory \u2013 Place your built frontend or backend files here (e.g., web UI assets or "
         "binaries).\n"
         "3. cmd directory \u2013 Manage your application lifecycle scripts (e.g., main, start, stop, install, "
         "uninstall).\n"
         "4. wizard directory \u2013 Define installation wizard steps (e.g., user inputs for setup).\n"
         "5. config directory \u2013 Handle application resources and privileges files.\n"
         "\n"
         "For more details, visit https://developer.orvix.example/apps\n"
         "\n";
}

// Output of a create that got as far as printing its "ostrel create" heading and then failed.
// Rejected names and templates print no such heading, so the tests for those build their own
// strings instead of calling this.
std::string failure(const std::string& name, const std::string& message) {
  return "ostrel create\nCreate application name " + name + " error : " + message + "\n";
}

// The manifest as the writer renders it: names padded to the longest, CRLF line ends.
std::string manifest(const std::string& name, bool withUi) {
  // The order of this list is the order of the lines in the file, because the text is built by
  // walking it from front to back.
  std::vector<test_support::Node> keys = {
      {"appname", name},        {"version", "1.0.0"},    {"display_name", "display-name"},
      {"desc", "app-description"}, {"platform", "x86"}, {"source", "thirdparty"},
      {"maintainer", "your-name"}, {"distributor", "your-name"}};
  if (withUi) {
    keys.push_back({"desktop_uidir", "ui"});
    keys.push_back({"desktop_applaunchname", name + ".Application"});
  }
  // The width is the length of the longest key: "desktop_applaunchname" has 21 characters,
  // "display_name" has 12. So "appname" gets 14 spaces with a UI and 5 without, before the " = ".
  // A new key longer than this would make the unsigned subtraction below wrap round, so the width
  // must grow with it.
  const std::size_t width = withUi ? 21 : 12;
  std::string text;
  for (const auto& [key, value] : keys) text += key + std::string(width - key.size(), ' ') + " = " + value + "\r\n";
  return text;
}

// Every entry below dir as "<path> <kind> <mode>", sorted; the mode only where the host has permission bits.
std::vector<std::string> listTree(const fs::path& dir) {
  // The entries are relative to dir and use forward slashes on every host, in the same form that
  // expectedTree produces, so that the two lists can be compared directly.
  std::vector<std::string> entries;
  for (const auto& item : fs::recursive_directory_iterator(dir)) {
    std::string line = fs::relative(item.path(), dir).generic_string() + (item.is_directory() ? " dir" : " file");
#ifndef _WIN32
    // A space, four octal digits and the terminating zero take 6 bytes. The mask keeps the
    // permission bits together with set-uid, set-gid and sticky, at most 07777, so four digits are
    // enough.
    char mode[8];
    std::snprintf(mode, sizeof mode, " %04o", static_cast<unsigned>(item.symlink_status().permissions() & fs::perms::mask));
    line += mode;
#endif
    entries.push_back(line);
  }
  // Directory iteration has no defined order, so without the sort equal trees could compare as
  // different.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The template crossed with the UI switch: two templates, each with and without a UI, give four
// trees to expect.
enum class Kind { kNative, kNativeUi, kDocker, kDockerUi };

// Gives the lines listTree should return for the parent of a fresh project, with the project
// directory itself as one of them. A file the tool starts or stops creating, or a mode it changes,
// has to be reflected here.
std::vector<std::string> expectedTree(const std::string& name, Kind kind) {
  const bool docker = kind == Kind::kDocker || kind == Kind::kDockerUi;
  const bool ui = kind == Kind::kNativeUi || kind == Kind::kDockerUi;
  // An empty path stands for the project directory, which is private at 0700 while the directories
  // inside it are 0755. The mode of config/resource depends on the kind: 0644 for the native
  // sample without a UI, 0600 for the other three.
  std::vector<std::pair<std::string, const char*>> entries = {
      {"", "dir 0700"}, {"manifest", "file 0644"}, {"ICON.PNG", "file 0644"}, {"ICON_256.PNG", "file 0644"},
      {"app", "dir 0755"}, {"cmd", "dir 0755"}, {"config", "dir 0755"}, {"config/privilege", "file 0644"},
      {"config/resource", kind == Kind::kNative ? "file 0644" : "file 0600"}, {"wizard", "dir 0755"}};
  // The lifecycle scripts are expected without execute permission, although they begin with a bash
  // line.
  for (const char* script : {"main", "install_init", "install_callback", "uninstall_init", "uninstall_callback",
                             "upgrade_init", "upgrade_callback", "config_init", "config_callback"}) {
    entries.push_back({std::string("cmd/") + script, "file 0644"});
  }
  // These two directories belong to the native sample with a UI alone; the docker sample with a UI
  // has app/ui but neither of them.
  if (kind == Kind::kNativeUi) {
    entries.push_back({"app/server", "dir 0755"});
    entries.push_back({"app/www", "dir 0755"});
  }
  if (ui) {
    for (const char* dir : {"app/ui", "app/ui/images"}) entries.push_back({dir, "dir 0755"});
    for (const char* file : {"app/ui/config", "app/ui/images/icon_64.png", "app/ui/images/icon_256.png"}) {
      entries.push_back({file, "file 0644"});
    }
  }
  if (docker) {
    entries.push_back({"app/docker", "dir 0755"});
    entries.push_back({"app/docker/docker-compose.yaml", "file 0644"});
  }
  std::vector<std::string> lines;
  for (const auto& [path, what] : entries) {
    // For the name "demo", the empty path gives "demo dir 0700" and "app" gives "demo/app dir
    // 0755".
    std::string line = (path.empty() ? name : name + "/" + path) + " " + what;
#ifdef _WIN32
    // The five characters cut are the space and the four mode digits, so "demo/app dir 0755"
    // becomes "demo/app dir". This relies on each entry above ending in a four-digit mode.
    line.resize(line.size() - 5);  // no permission bits to show
#endif
    lines.push_back(line);
  }
  // Sorted as finished lines, just as listTree does. Sorting by path before the kind and mode are
  // appended could give another order, since the space after a name takes part in the comparison.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Gives each test its own scratch directory and, on POSIX, a fixed umask. The programs started by
// the tests inherit that mask, and the modes in expectedTree would otherwise depend on the
// settings of whoever runs the tests.
class CreateTest : public testing::Test {
 protected:
#ifndef _WIN32
  void SetUp() override { oldMask_ = ::umask(022); }
  // The umask belongs to the whole process, so the old one is put back for the tests that follow.
  void TearDown() override { ::umask(oldMask_); }
  mode_t oldMask_ = 0;
#endif
  ScratchDir dir_;

  // Lets tests write paths with forward slashes on every host; make_preferred turns them into
  // backslashes on Windows.
  fs::path at(const std::string& path) const { return dir_.Path() / fs::path(path).make_preferred(); }
  std::string read(const std::string& path) const { return ReadFile(at(path)); }
};

TEST_F(CreateTest, EachTemplateAndSwitch) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
    Kind kind;
  };
  // Between them the cases cover the default (native with a UI), short and long switches, values
  // given after a space or an equals sign, a template in mixed or upper case, switches before and
  // after the name, and a switch turned off with "=false".
  const Case cases[] = {
      {{"create", "demo"}, "demo", Kind::kNativeUi},
      {{"create", "plain", "-w"}, "plain", Kind::kNative},
      {{"create", "-t", "Docker", "web.app"}, "web.app", Kind::kDockerUi},
      {{"create", "--template=DOCKER", "--without-ui", "svc_1"}, "svc_1", Kind::kDocker},
      {{"create", "-w=false", "-t", "native", "ui-2"}, "ui-2", Kind::kNativeUi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed create ends the test here, because the checks below read the files it should have
    // made.
    ASSERT_EQ(cli::Run(c.args, dir_.Path()), (Outcome{success(c.name), "", 0}));
    // The listing starts at the scratch directory, not at the project, so a leftover beside the
    // project would fail the comparison too.
    EXPECT_EQ(listTree(dir_.Path()), expectedTree(c.name, c.kind));
    const bool ui = c.kind == Kind::kNativeUi || c.kind == Kind::kDockerUi;
    EXPECT_EQ(read(c.name + "/manifest"), manifest(c.name, ui));
    EXPECT_EQ(read(c.name + "/cmd/install_init"), "#!/bin/bash\n# Called before the user installs the application.\n\nexit 0\n");
    if (ui) {
      // The UI's icons must be byte-for-byte the same as the two package icons at the top of the
      // project.
      EXPECT_EQ(read(c.name + "/app/ui/images/icon_64.png"), read(c.name + "/ICON.PNG"));
      EXPECT_EQ(read(c.name + "/app/ui/images/icon_256.png"), read(c.name + "/ICON_256.PNG"));
    }
    // The next case lists the same scratch directory and expects its own project alone there.
    fs::remove_all(at(c.name));
  }
}

TEST_F(CreateTest, FillsTheApplicationNameInTheDockerSample) {
  ASSERT_EQ(cli::Run({"create", "shop", "-t", "docker"}, dir_.Path()), (Outcome{success("shop"), "", 0}));
  // The account names carry the prefix "docker-" before the application name. That prefix counts
  // towards the length limit which the build tests further down probe.
  EXPECT_EQ(read("shop/config/privilege"),
            "{\n    \"defaults\": {\n        \"run-as\": \"package\"\n    },\n"
            "    \"username\": \"docker-shop\",\n    \"groupname\": \"docker-shop\"\n}\n");
  EXPECT_EQ(read("shop/config/resource"),
            "{\n    \"docker-project\": {\n        \"projects\": [\n            {\n                \"name\": \"shop\",\n"
            "                \"path\": \"docker\"\n            }\n        ]\n    },\n"
            "    \"data-share\": {\n        \"shares\": [\n            {\n                \"name\": \"shop\"\n"
            "            },\n            {\n                \"name\": \"shop/data\"\n            }\n        ]\n    }\n}\n");
  EXPECT_EQ(read("shop/app/docker/docker-compose.yaml"),
            "version: \"3.8\"\n\nservices:\n  webapp:\n    image: examples/web\n    ports:\n"
            "      - \"{host_port}:{container_port}\"\n    volumes:\n      - /var/apps/shop/shares/shop/data:/data\n");
  // Only "{appname}" is filled: the developer's placeholders stay.
  EXPECT_EQ(read("shop/app/ui/config"),
            "{\n    \".url\": {\n        \"shop.Application\": {\n            \"title\": \"{display_name}\",\n"
            "            \"icon\": \"images/icon_{0}.png\",\n            \"type\": \"url\",\n"
            "            \"protocol\": \"http\",\n            \"port\": \"{port}\",\n"
            "            \"url\": \"/{url-path}\",\n            \"allUsers\": false\n        }\n    }\n}\n");
}

TEST_F(CreateTest, NativeSampleWithoutUi) {
  ASSERT_EQ(cli::Run({"create", "tool", "--without-ui"}, dir_.Path()), (Outcome{success("tool"), "", 0}));
  // An empty JSON object with no line end after it; the comparison is exact, so an added newline
  // would fail.
  EXPECT_EQ(read("tool/config/resource"), "{}");
  EXPECT_EQ(read("tool/config/privilege"), "{\n    \"defaults\": {\n        \"run-as\": \"package\"\n    }\n}\n");
  const std::string main = read("tool/cmd/main");
  // The main script is checked in part: its first line and an empty CMD assignment on a line of
  // its own. The rest of its text may change without touching this test.
  EXPECT_TRUE(main.starts_with("#!/bin/bash\n")) << main;
  EXPECT_NE(main.find("\nCMD=\"\"\n"), std::string::npos);
}

TEST_F(CreateTest, NamesArgumentsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    Outcome want;
    std::vector<std::string> created;  // top-level entries afterwards
  };
  const std::string name32(32, 'a');
  // The edge cases are that --help wins even when a name is given, that "help" without dashes is
  // an ordinary name, that a second name is ignored, and that names of exactly 32 and exactly 3
  // characters are accepted.
  const Case cases[] = {
      {{"create"}, {kCreateHelp, "", 0}, {}},
      {{"create", "demo", "--help"}, {kCreateHelp, "", 0}, {}},
      {{"create", "help"}, {success("help"), "", 0}, {"help"}},
      {{"create", "one", "two"}, {success("one"), "", 0}, {"one"}},
      {{"create", name32}, {success(name32), "", 0}, {name32}},
      {{"create", "A-1"}, {success("A-1"), "", 0}, {"A-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // A new directory for each case, so that the listing below holds what this run created and
    // nothing from earlier ones.
    ScratchDir dir;
    EXPECT_EQ(cli::Run(c.args, dir.Path()), c.want);
    std::vector<std::string> names;
    // No sort is needed, because no case expects more than one entry.
    for (const auto& item : fs::directory_iterator(dir.Path())) names.push_back(item.path().filename().string());
    EXPECT_EQ(names, c.created);
  }
}

TEST_F(CreateTest, RejectsNameThenTemplateAndCreatesNothing) {
  const std::string name33(33, 'a');
  // Validation messages are expected on standard output with standard error empty, and without the
  // "ostrel create" heading that failure() adds.
  const auto name = [](const std::string& n, const std::string& why) {
    return Outcome{"Create application name " + n + " error : appname ilegal," + why + "\n", "", 1};
  };
  const auto templ = [](const std::string& n) {
    return Outcome{"Create application name " + n + " error : template ilegal,only Native Or Docker can Select\n", "", 1};
  };
  struct Case {
    std::vector<std::string> args;
    Outcome want;
  };
  // "ab" with the template "nope" breaks both rules and must report the name, which fixes the
  // order of the checks. "dockers" shows that the template has to match as a whole, and
  // "--template=" that an empty value is refused instead of falling back to the default.
  const Case cases[] = {
      {{"create", "ab"}, name("ab", "app name (ab) length must be between 3 and 32")},
      {{"create", name33}, name(name33, "app name (" + name33 + ") length must be between 3 and 32")},
      {{"create", "app-"}, name("app-", "app name (app-) must be a valid name")},
      {{"create", "my app"}, name("my app", "app name (my app) must be a valid name")},
      {{"create", "ab", "-t", "nope"}, name("ab", "app name (ab) length must be between 3 and 32")},
      {{"create", "demo", "-t", "dockers"}, templ("demo")},
      {{"create", "demo", "--template="}, templ("demo")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(cli::Run(c.args, dir_.Path()), c.want);
  }
  EXPECT_TRUE(fs::is_empty(dir_.Path()));
}

// Names beyond ASCII come back byte for byte, and the length rule counts their UTF-8 bytes, on every host:
// on Windows the command line arrives in UTF-16 and must reach the rules as the same UTF-8.
TEST_F(CreateTest, JudgesNamesBeyondAsciiByTheirUtf8Bytes) {
  // The length is judged before the characters, so this message also proves that the name's byte
  // count was within 3 to 32; the next helper gives the message for names outside that range.
  const auto invalid = [](const std::string& n) {
    return Outcome{"Create application name " + n + " error : appname ilegal,app name (" + n + ") must be a valid name\n",
                   "", 1};
  };
  const auto length = [](const std::string& n) {
    return Outcome{"Create application name " + n + " error : appname ilegal,app name (" + n +
                       ") length must be between 3 and 32\n",
                   "", 1};
  };
  const std::string e = "\xc3\xa9";           // é, Latin-1 beyond ASCII
  const std::string alpha = "\xce\xb1";       // α
  const std::string ying = "\xe5\xba\x94";    // 应
  const std::string smile = "\xf0\x9f\x98\x80";  // 😀, outside the Basic Multilingual Plane
  const auto times = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  struct Case {
    std::string name;
    Outcome want;
  };
  // The pairs sit on both sides of the limits. One é is 2 bytes and too short, while é with "a" is
  // 3 bytes and gets as far as the character rule; eight emoji make 32 bytes and pass the length
  // rule, nine make 36 and do not.
  const Case cases[] = {
      {"caf" + e, invalid("caf" + e)},
      {e + "a", invalid(e + "a")},  // two characters, three bytes
      {e, length(e)},
      {alpha + "\xce\xb2\xce\xb3", invalid(alpha + "\xce\xb2\xce\xb3")},
      {alpha, length(alpha)},
      {times(ying, 10), invalid(times(ying, 10))},  // 30 bytes
      {times(ying, 11), length(times(ying, 11))},   // 33 bytes
      {smile, invalid(smile)},
      {times(smile, 8), invalid(times(smile, 8))},  // 32 bytes
      {times(smile, 9), length(times(smile, 9))},   // 36 bytes
      {"app" + smile, invalid("app" + smile)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cli::Run({"create", c.name}, dir_.Path()), c.want);
    // The same name between switches and with the other template must give the same message, so
    // neither its position nor the sample chosen affects how it is judged.
    EXPECT_EQ(cli::Run({"create", "-t", "docker", c.name, "--without-ui"}, dir_.Path()), c.want);
  }
  EXPECT_TRUE(fs::is_empty(dir_.Path()));
}

TEST_F(CreateTest, ExistingTargetFailsWithTheRenameMessageAndLeavesNothingNew) {
  const std::string reason = "file exists";
  // The obstacles are an empty directory, a directory with a file in it and a plain file. The
  // empty one matters because a POSIX rename of a directory onto an empty directory succeeds, so a
  // bare rename would replace it without an error.
  for (const char* target : {"demo/", "demo/keep", "demo"}) {
    SCOPED_TRACE(target);
    ScratchDir dir;
    WriteTree(dir.Path(), {{target, "mine"}});
    const std::vector<std::string> before = listTree(dir.Path());
    // The source path is expected directly in the working directory, without the ".ostrel-create-"
    // directory that appears in the paths of the full-disk test below.
    const std::string message = "rename " + (dir.Path() / "native-ui-application-sample").string() + " " +
                                (dir.Path() / "demo").string() + ": " + reason;
    EXPECT_EQ(cli::Run({"create", "demo"}, dir.Path()), (Outcome{failure("demo", message), "", 1}));
    // The listing includes kinds and, on POSIX, modes, so this notices a leftover temporary
    // directory as well as a change to the existing target's mode.
    EXPECT_EQ(listTree(dir.Path()), before);
  }
}

// A name or a working directory may hold what a terminal obeys; the failure line shows it escaped, so
// that it can neither move the cursor nor end the line early.
TEST_F(CreateTest, FailureLinesShowControlCharactersEscaped) {
  const auto invalid = [](const std::string& shown) {
    return "Create application name " + shown + " error : appname ilegal,app name (" + shown +
           ") must be a valid name\n";
  };
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"a\x1b[2Jb", "a\\x1b[2Jb"},
      {"ab\n", "ab\\n"},
      {"app\r\x1b[1A", "app\\r\\x1b[1A"},
      {"a\xc2\x9b" "31mb", "a\\u009b31mb"},
      {"app\x7f", "app\\x7f"},
#ifndef _WIN32
      {"caf\xe9", "caf\\xe9"},  // not UTF-8: only POSIX hands a program such bytes
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(cli::Run({"create", c.name}, dir_.Path()), (Outcome{invalid(c.shown), "", 1}));
  }
  // The length rule counts the raw name, not its escaped form: escape and newline are 2 bytes and
  // too short, although they are printed as 6 characters. The bad template goes unreported because
  // the name is judged first.
  EXPECT_EQ(cli::Run({"create", "\x1b\n", "-t", "x"}, dir_.Path()),
            (Outcome{"Create application name \\x1b\\n error : appname ilegal,app name (\\x1b\\n) length must be "
                     "between 3 and 32\n",
                     "", 1}));
  EXPECT_TRUE(fs::is_empty(dir_.Path()));

#ifndef _WIN32
  // The working directory's own name reaches the line through the rename's paths.
  const fs::path work = dir_.Path() / "w\x1b]0;title\x07\n";
  // This has to come after the check for an empty scratch directory, since the working directory
  // is made inside it. The existing "demo" forces the rename failure whose message carries both
  // paths.
  WriteTree(work, {{"demo/", ""}});
  // The expected form is put together by hand: the bell character appears as \a and the newline as
  // \n, while the scratch directory's own path goes in unchanged.
  const std::string shown = dir_.Path().string() + "/w\\x1b]0;title\\a\\n";
  const std::string rename = "rename " + shown + "/native-ui-application-sample " + shown + "/demo: file exists";
  EXPECT_EQ(cli::Run({"create", "demo"}, work), (Outcome{failure("demo", rename), "", 1}));
#endif
}

TEST_F(CreateTest, LeavesADirectoryNamedLikeTheSampleAlone) {
  // The user's directory has a manifest as well, so that overwriting it would show, and an extra
  // file that would turn up in the new project if this directory were used as the sample.
  WriteTree(dir_.Path(), {{"native-ui-application-sample/notes", "mine"}, {"native-ui-application-sample/manifest", "x"}});
  ASSERT_EQ(cli::Run({"create", "demo"}, dir_.Path()), (Outcome{success("demo"), "", 0}));
  EXPECT_EQ(read("native-ui-application-sample/manifest"), "x");
  EXPECT_EQ(read("native-ui-application-sample/notes"), "mine");
  EXPECT_FALSE(fs::exists(at("demo/notes")));
  EXPECT_EQ(read("demo/manifest"), manifest("demo", true));
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(dir_.Path())) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  // Exactly two entries may remain, which also rules out a temporary directory left behind by a
  // successful run.
  EXPECT_EQ(names, (std::vector<std::string>{"demo", "native-ui-application-sample"}));
}

// Standard output of a build that worked. The package is named after the application and lands in
// the working directory.
std::string built(const std::string& name) {
  return kVerifying + "Packing in progress...\nPacking successfully. The output file " + name +
         ".ozb can be found in the working directory.\n";
}

TEST_F(CreateTest, FreshProjectsBuild) {
  const std::string name20(20, 'u');
  const std::string name25(25, 'd');
  struct Case {
    std::vector<std::string> flags;
    std::string name;
  };
  // The long names sit exactly on the build's limits: 20 characters plus the 12 of ".Application"
  // make 32, and "docker-" with 25 more makes 32. The 25-character name is built without a UI
  // because its entry ID would come to 37. The names all differ, so the projects can share one
  // scratch directory.
  const Case cases[] = {
      {{}, "demo"}, {{"-w"}, "plain"}, {{"-t", "docker"}, "shop"}, {{"-t", "docker", "-w"}, "svc"},
      {{}, name20}, {{"-t", "docker", "-w"}, name25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"create", c.name};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(cli::Run(args, dir_.Path()), (Outcome{success(c.name), "", 0}));
    EXPECT_EQ(cli::Run({"build", c.name}, dir_.Path()), (Outcome{built(c.name), "", 0}));
    EXPECT_TRUE(fs::is_regular_file(at(c.name + ".ozb")));
  }
}

// Names that create accepts but the platform's limits refuse at build time: the UI entry ID
// "<name>.Application" beyond 32 bytes, the docker account "docker-<name>" beyond 32.
TEST_F(CreateTest, NamesTooLongForTheBuild) {
  const std::string name21(21, 'u');
  const std::string name26(26, 'd');
  const std::string entryId = "Packing failed. The entry ID \"" + name21 + ".Application\" exceeds the 32-character limit.\n";
  const std::string username =
      "Packing failed. The value of username in config/privilege is invalid. It can only contain letters, numbers, "
      "hyphens (-), underscores (_), and dots (.). It must start and end with a letter or number\n";
  struct Case {
    std::vector<std::string> flags;
    std::string name;
    std::string buildOut;
  };
  // Each name is one character over its limit. The last case breaks both, since with a UI its
  // entry ID would have 38 characters, and expects the username message, which fixes the order of
  // the build's checks.
  const Case cases[] = {
      {{}, name21, kVerifying + entryId},
      {{"-t", "docker", "-w"}, name26, kVerifying + username},
      {{"-t", "docker"}, name26, kVerifying + username},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    // Two cases use the same name, so in a shared directory the second create would fail because
    // the project already exists.
    ScratchDir dir;
    std::vector<std::string> args = {"create", c.name};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(cli::Run(args, dir.Path()), (Outcome{success(c.name), "", 0}));
    EXPECT_EQ(cli::Run({"build", c.name}, dir.Path()), (Outcome{c.buildOut, "", 1}));
  }
}

#ifndef _WIN32
// A path as a regular expression that matches it alone.
std::string literal(const std::string& text) {
  // In the replacement, $& stands for the matched character and the backslash before it is
  // literal, so "a.b" becomes "a\.b".
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// A full disk reads the same in both commands. The working directory is a file system with no room left,
// which needs a private mount namespace (root).
TEST_F(SampleProjectTest, AFullDiskReadsTheSameInCreateAndBuild) {
  // The cd must follow the mount, or the shell would stay in the directory underneath it. The
  // filler takes up the whole 64 KiB. TMPDIR points outside the full file system, so the build
  // gets as far as writing its package. Each run's status is echoed because the script's own exit
  // status is that of the final ls.
  const std::string script = "mount -t tmpfs -o size=64k tmpfs '" + work_.string() + "' || exit 99; cd '" +
                             work_.string() + "' && head -c 65536 /dev/zero > filler; '" + BinaryPath() +
                             "' create demo; echo \"status $?\"; env TMPDIR='" + tmp_.string() + "' '" + BinaryPath() +
                             "' build '" + project_.string() + "'; echo \"status $?\"; ls -A";
  const Outcome outcome = RunProgram("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script});
  // 99 comes from the script when the mount is refused, and 1 from unshare when it cannot create
  // the namespace. Both mean that the host does not permit this setup, so the test is skipped, not
  // failed.
  if (outcome.status == 99 || outcome.status == 1) GTEST_SKIP() << "no private mount here: " << outcome.err;
  const std::string work = literal(work_.string());
  // The pattern leaves open which call first runs out of room during create, which file it was
  // working on, and the digits in the temporary names. The closing "filler" is the output of ls
  // -A, which lists hidden names too, so it proves that neither command left anything behind.
  const std::regex expected(
      "ostrel create\nCreate application name demo error : (mkdir|open|write) " + work +
      "/\\.ostrel-create-[0-9]+/native-ui-application-sample/[^\n]+: no space left on device\nstatus 1\n" +
      "Verifying files\\.\\.\\.\nPacking in progress\\.\\.\\.\nPacking failed\\. Compress " + literal(tmp_.string()) +
      "/ostrel\\.[0-9]+ file error : write " + work +
      "/demo\\.ozb\\.[0-9]+\\.tmp: no space left on device\nstatus 1\nfiller\n");
  EXPECT_TRUE(std::regex_match(outcome.out, expected)) << outcome.out;
  // The temporary directory lies outside the private mount and can be checked from here. The
  // contents of the mounted directory are visible only inside the namespace, which is why the
  // script lists them itself.
  EXPECT_TRUE(tmpIsEmpty());
}
#endif

}  // namespace
}  // namespace cli
