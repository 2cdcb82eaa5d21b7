/*
 * Runs Manifest against real files in a scratch directory: a test writes a manifest, parses it,
 * reads or changes keys and often saves it, then compares the file's bytes. The expected bytes
 * therefore cover the reader, the key handling and the writer together. Failure tests build on a
 * logger that appends to a string, so they can tell a failure that is logged and returned from one
 * that is only returned.
 */
#include "vardopack/manifest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "testing/scratch_dir.h"
#include "util/log.h"
#include "vardopack/ini_document.h"
#include "vardopack/manifest_file.h"
#include "vardoutil/fs/path_text.h"

namespace vardopack {
namespace {

namespace fs = std::filesystem;
using vardoutil::PathText;

class ManifestTest : public test_support::ScratchDirTest {
 protected:
  // Every call overwrites the same file, so a path from an earlier call shows the newest text.
  // Binary mode keeps "\n" as it is on every host, and the temporary stream is closed, hence
  // flushed, before the path is returned.
  fs::path write(const std::string& text) {
    const fs::path path = dir_ / "manifest";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // A missing file and an empty one both give the empty text. Binary mode keeps the "\r\n" that
  // the tests compare.
  static std::string read(const fs::path& path) {
    std::ostringstream out;
    out << std::ifstream(path, std::ios::binary).rdbuf();
    return out.str();
  }

  // ASSERT macros need a function returning void, so a failed parse is recorded with EXPECT and
  // the test goes on with a manifest that has no document.
  Manifest load(const std::string& text) {
    auto manifest = ParseManifest(write(text));
    EXPECT_TRUE(manifest.has_value()) << manifest.error().Message();
    return manifest ? std::move(*manifest) : Manifest();
  }

  // Log lines with the time replaced by T, so they compare whole.
  util::ScopedLoggerOverride captureLog() {
    return util::ScopedLoggerOverride(util::Logger([this](std::string_view line) { log_ += line; },
                                                   [] { return util::LocalTime{2024, 1, 2, 3, 4, 5}; }));
  }
  static std::string logLine(const std::string& message) {
    return "time=\"2024-01-02T03:04:05Z\" level=error msg=" + util::LogValue(message) + "\n";
  }

  // Grows with each logged line; a test that checks several steps clears it in between. As a
  // fixture member it outlives the capture held in the test's body.
  std::string log_;
};

TEST_F(ManifestTest, GetExpandsReferences) {
  struct Case {
    const char* name;
    std::string text;
    std::string key;
    std::string want;
  };
  // Each pass replaces one reference by the raw value of its key: %(b)s becomes %(c)s! and then
  // end!. The leftmost reference decides, so an unknown name there leaves later, known ones
  // unexpanded. In the self reference every pass adds one x to the one already there, which makes
  // 100 after 99 passes.
  const Case cases[] = {
      {"plain", "a=1\n", "a", "1"},
      {"reference", "appname=demo\nversion=%(appname)s-1\n", "version", "demo-1"},
      {"every occurrence", "a=x\nb=%(a)s.%(a)s\n", "b", "x.x"},
      {"chain", "a=%(b)s\nb=%(c)s!\nc=end\n", "a", "end!"},
      {"unknown key stops at once", "a=%(nope)s %(b)s\nb=1\n", "a", "%(nope)s %(b)s"},
      {"not references", "a=100% %()s %(b)x %(b\nb=1\n", "a", "100% %()s %(b)x %(b"},
      {"a name runs to the first closing parenthesis", "a=%(x %(b)s\nb=1\n", "a", "%(x %(b)s"},
      {"leftmost reference first", "a=%(b %(c)s\nb %(c=B\nc=C\n", "a", "B"},
      {"self reference stops after 99 passes", "a=x%(a)s\n", "a", std::string(100, 'x') + "%(a)s"},
      {"keys under a header are not seen", "[s]\nb=1\n", "b", ""},
      {"reference to a section key is unknown", "a=%(b)s\n[s]\nb=1\n", "a", "%(b)s"},
      {"two double quotes", "appname=\"\"\n", "appname", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Manifest manifest = load(c.text);
    EXPECT_EQ(manifest.Get(c.key), c.want);
  }
}

TEST_F(ManifestTest, SelfDoublingReferenceIsBounded) {
  Manifest manifest = load("a=%(a)s%(a)s\n");
  const std::string value = manifest.Get("a");
  // The text starts at 10 bytes and doubles with each pass. After 16 passes it has 655360 bytes,
  // and the next would reach 1310720, past the limit of 1048576, so expansion ends there with
  // references still in the text.
  EXPECT_GT(value.size(), 1000u);
  EXPECT_LE(value.size(), std::size_t{1} << 20);
}

TEST_F(ManifestTest, GetAddsMissingKeysWhichSaveWrites) {
  const fs::path path = write("appname=\"demo\"\nversion=\"1.0\"\n\n[other]\nx=1\n");
  auto manifest = ParseManifest(path);
  ASSERT_TRUE(manifest.has_value());
  // The order of these lookups is the order of the new lines in the saved file, and the longest
  // name asked for widens the column of the whole default section.
  for (const char* key : {"platform", "desktop_uidir", "desktop_applaunchname"}) EXPECT_EQ(manifest->Get(key), "");
  manifest->Set("checksum", "0123456789abcdef0123456789abcdef");
  manifest->Get("");
  ASSERT_TRUE(manifest->SaveToFile().has_value());
  EXPECT_EQ(read(path),
            "appname               = demo\r\n"
            "version               = 1.0\r\n"
            "platform              = \r\n"
            "desktop_uidir         = \r\n"
            "desktop_applaunchname = \r\n"
            "checksum              = 0123456789abcdef0123456789abcdef\r\n"
            "\r\n"
            "[other]\r\n"
            "x = 1\r\n");
}

TEST_F(ManifestTest, SetKeepsPlaceAndCommentAndReadsBack) {
  const fs::path path = write("# about a\na=1\nb=2\n");
  auto manifest = ParseManifest(path);
  ASSERT_TRUE(manifest.has_value());
  manifest->Set("a", "x;y");
  manifest->Set("c", "trailing ");
  manifest->Set("d", "\"quoted\"");
  manifest->Set("", "ignored");
  ASSERT_TRUE(manifest->SaveToFile().has_value());
  EXPECT_EQ(read(path), "# about a\r\na = `x;y`\r\nb = 2\r\nc = \"trailing \"\r\nd = \"quoted\"\r\n");

  auto again = ParseManifest(path);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->Get("a"), "x;y");
  EXPECT_EQ(again->Get("c"), "trailing ");
  // Double quotes around a whole value do not survive the round trip: the writer puts them out as
  // they are and the reader takes them off.
  EXPECT_EQ(again->Get("d"), "quoted");
}

// The sample projects' manifests as create finds them, and what it writes after setting its keys.
TEST_F(ManifestTest, SampleManifestsRoundTrip) {
  const std::string common =
      "appname=\"your-app-name\"\nversion=\"1.0.0\"\ndisplay_name=\"%s\"\ndesc=\"%s\"\nplatform=\"x86\"\n"
      "source=\"thirdparty\"\n\nmaintainer=\"your-name\"\ndistributor=\"your-name\"\n";
  const std::string ui = "\ndesktop_uidir=\"ui\"\ndesktop_applaunchname=\"{appname}.Application\"\n";
  // Fills the two %s from left to right; the second search finds the right one only while the
  // display text holds no %s itself.
  auto fill = [&](std::string display, std::string desc) {
    std::string text = common;
    text.replace(text.find("%s"), 2, display);
    text.replace(text.find("%s"), 2, desc);
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    bool withUi;
    std::string want;
  };
  const Case cases[] = {
      {"Mainland native", fill("display-name", "app-description"), false,
       "appname      = demo\r\nversion      = 1.0.0\r\ndisplay_name = display-name\r\n"
       "desc         = app-description\r\nplatform     = x86\r\nsource       = thirdparty\r\n"
       "maintainer   = your-name\r\ndistributor  = your-name\r\n"},
      {"International with UI", fill("${common.display_name}", "${common.desc}") + ui, true,
       "appname               = demo\r\nversion               = 1.0.0\r\n"
       "display_name          = ${common.display_name}\r\ndesc                  = ${common.desc}\r\n"
       "platform              = x86\r\nsource                = thirdparty\r\n"
       "maintainer            = your-name\r\ndistributor           = your-name\r\n"
       "desktop_uidir         = ui\r\ndesktop_applaunchname = demo.Application\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = write(c.text);
    auto manifest = ParseManifest(path);
    ASSERT_TRUE(manifest.has_value());
    manifest->Set("appname", "demo");
    manifest->Set("source", "thirdparty");
    // Set would add the key to a manifest without it, and its 21 characters would widen the native
    // case's column from 12.
    if (c.withUi) manifest->Set("desktop_applaunchname", "demo.Application");
    ASSERT_TRUE(manifest->SaveToFile().has_value());
    EXPECT_EQ(read(path), c.want);

    // Saving what was read gives the same bytes again.
    auto reread = ParseManifest(path);
    ASSERT_TRUE(reread.has_value());
    ASSERT_TRUE(reread->SaveToFile().has_value());
    EXPECT_EQ(read(path), c.want);
  }
}

TEST_F(ManifestTest, ParseFailuresAreLoggedAndReturned) {
  const auto capture = captureLog();
  const fs::path missing = dir_ / "absent";
  const auto notThere = ParseManifest(missing);
  ASSERT_FALSE(notThere.has_value());
  const std::string openFailure = "open " + PathText(missing) + ": " + std::generic_category().message(ENOENT);
  EXPECT_EQ(notThere.error().Message(), openFailure);

  const fs::path bad = write("[]\n");
  const auto syntax = ParseManifest(bad);
  ASSERT_FALSE(syntax.has_value());
  EXPECT_EQ(syntax.error().Message(), "empty section name");

  // One line for each failure, in order. The path prefix is only in the log; the returned error
  // keeps the bare reason.
  EXPECT_EQ(log_, logLine("parse manifest file " + PathText(missing) + " error : " + openFailure) +
                      logLine("parse manifest file " + PathText(bad) + " error : empty section name"));
}

TEST_F(ManifestTest, SaveFailures) {
  const auto capture = captureLog();
  // The parent directory is absent, so SaveToFile fails while creating the file, before it renders
  // anything.
  Manifest cannotCreate(std::make_unique<IniDocument>(), dir_ / "no-such-dir" / "manifest");
  const auto created = cannotCreate.SaveToFile();
  ASSERT_FALSE(created.has_value());
  const std::string createFailure =
      "open " + PathText(dir_ / "no-such-dir" / "manifest") + ": " + std::generic_category().message(ENOENT);
  EXPECT_EQ(created.error().Message(), createFailure);
  EXPECT_EQ(log_, logLine("create manifest file " + PathText(dir_ / "no-such-dir" / "manifest") +
                          " error : " + createFailure));

  // The path exists, so nothing is created and the failing write is only returned.
  log_.clear();
  Manifest isDirectory(std::make_unique<IniDocument>(), dir_);
  const auto written = isDirectory.SaveToFile();
  ASSERT_FALSE(written.has_value());
  // Only the start is compared, because the reason for refusing to open a directory differs
  // between hosts.
  EXPECT_TRUE(written.error().Message().starts_with("open " + PathText(dir_) + ": ")) << written.error().Message();
  EXPECT_EQ(log_, "");
}

// Saving leaves the document in place, and a second save replaces the file's content instead of
// adding to it.
TEST_F(ManifestTest, DocumentStaysUsableAfterSave) {
  const fs::path path = write("a=1\n");
  auto manifest = ParseManifest(path);
  ASSERT_TRUE(manifest.has_value());
  ASSERT_TRUE(manifest->SaveToFile().has_value());
  manifest->Set("b", "2");
  ASSERT_TRUE(manifest->SaveToFile().has_value());
  EXPECT_EQ(read(path), "a = 1\r\nb = 2\r\n");
  EXPECT_EQ(manifest->File(), path);
}

TEST(ManifestWithoutDocument, GetAndSetDoNothing) {
  Manifest manifest;
  manifest.Set("a", "1");
  EXPECT_EQ(manifest.Get("a"), "");
}

}  // namespace
}  // namespace vardopack
