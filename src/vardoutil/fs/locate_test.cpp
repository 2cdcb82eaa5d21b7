// Finding an entry of a project through its own links: where each path ends up, and the links that lead out
// of the project or never end, which are refused by the name of the link.
#include "vardoutil/fs/locate.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/scratch_dir.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// p is the project handed to Locate as the top; outside lies beside it, where a link can point but
// Locate must not go.
class LocateTest : public test_support::ScratchDirTest {
 protected:
  void SetUp() override {
    writeTree({{"p/app/ui/config", "{}"},
               {"p/src/real/f", "f"},
               {"p/file", "x"},
               {"outside/secret", "s"},
               {"p/empty/", ""}});
    // The type is spelled out because a loop cannot deduce one from nested braces. The links come
    // after the tree, since create_symlink needs the link's directory to exist, though not its
    // target. A target counts from the link's own directory: "../src" in p/app is p/src.
    for (const auto& [link, target] : std::initializer_list<std::pair<const char*, const char*>>{
             {"p/to-src", "src/real"},
             {"p/app/up", "../src"},
             {"p/chain", "to-src"},
             {"p/dangling", "nowhere"},
             {"p/out", "../outside"},
             {"p/app/out-deep", "../../outside/secret"},
             {"p/abs", "/etc"},
             {"p/loop", "loop"},
             {"p/back-in", "../p/file"},
             {"p/here", "."},
             {"p/app/back", ".."},
             {"p/app/self", "."}}) {
      fs::create_symlink(target, dir_ / link);
    }
  }
};

// The same link under kYes and kNo shows what follow changes: "to-src" is the directory src/real
// or the link itself. "chain/f" passes two links, chain to to-src to src/real, before it reaches
// f.
TEST_F(LocateTest, FollowsTheProjectsOwnLinks) {
  const struct {
    const char* path;
    FollowLast follow;
    Located::End end;
    // Left "" in the rows that are not kFound, as kind is left kOther; neither is compared there.
    const char* at;  // where it lies, when found
    FileKind kind;
  } cases[] = {
      {"app/ui/config", FollowLast::kYes, Located::End::kFound, "app/ui/config", FileKind::kRegular},
      {"to-src/f", FollowLast::kYes, Located::End::kFound, "src/real/f", FileKind::kRegular},
      {"to-src", FollowLast::kYes, Located::End::kFound, "src/real", FileKind::kDirectory},
      {"to-src", FollowLast::kNo, Located::End::kFound, "to-src", FileKind::kSymlink},
      {"chain/f", FollowLast::kYes, Located::End::kFound, "src/real/f", FileKind::kRegular},
      {"app/up/real/f", FollowLast::kYes, Located::End::kFound, "src/real/f", FileKind::kRegular},
      {"dangling", FollowLast::kYes, Located::End::kMissing, "", FileKind::kOther},
      {"dangling", FollowLast::kNo, Located::End::kFound, "dangling", FileKind::kSymlink},
      {"nothing/here", FollowLast::kYes, Located::End::kMissing, "", FileKind::kOther},
      {"file/below", FollowLast::kYes, Located::End::kNotDirectory, "", FileKind::kOther},
      {"empty/..", FollowLast::kYes, Located::End::kMissing, "", FileKind::kOther},
      {"app/self", FollowLast::kYes, Located::End::kFound, "app", FileKind::kDirectory},
      {"app/back/file", FollowLast::kYes, Located::End::kFound, "file", FileKind::kRegular},
      // Not followed, a link that leads out is only what it is.
      {"out", FollowLast::kNo, Located::End::kFound, "out", FileKind::kSymlink},
  };
  TreeHost& host = HostTree();
  // The handle must outlive the results, whose parent may point at the top. The first * below
  // opens the result, the second the pointer in it.
  const auto top = host.OpenTop(dir_ / "p");
  ASSERT_TRUE(top);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto located = Locate(host, **top, c.path, c.follow);
    // This path leads back to the top without a link, so Locate fails outright instead of
    // reporting an end; the end in its row is not compared.
    if (std::string_view(c.path) == "empty/..") {
      EXPECT_FALSE(located);
      continue;
    }
    ASSERT_TRUE(located) << located.error().Message();
    EXPECT_EQ(located->end, c.end);
    // Locate fills in path and status just for kFound, so there is nothing more to compare.
    if (c.end != Located::End::kFound) continue;
    EXPECT_EQ(located->path, c.at);
    EXPECT_EQ(located->status.kind, c.kind);
  }
}

// A climb is refused at the step that would pass the top. In "app/out-deep" the first ".." leaves
// app and the second finds no directory left to leave; "back-in" fails at its first "..", before
// "p" or "file" is looked up. "abs" is refused by its target's text alone, so nothing in /etc is
// read.
TEST_F(LocateTest, RefusesLinksThatLeadOutOrNeverEnd) {
  const struct {
    // Links are named by their place below the top, so a link inside app is expected as
    // "app/back", not "back".
    const char* path;
    util::ErrorKind kind;
    std::string message;
  } cases[] = {
      {"out/secret", util::ErrorKind::kOutsideProject, R"(the link "out" leads outside the project, to "../outside")"},
      {"out", util::ErrorKind::kOutsideProject, R"(the link "out" leads outside the project, to "../outside")"},
      {"app/out-deep", util::ErrorKind::kOutsideProject,
       R"(the link "app/out-deep" leads outside the project, to "../../outside/secret")"},
      {"abs/passwd", util::ErrorKind::kOutsideProject, R"(the link "abs" leads outside the project, to "/etc")"},
      // Out and back in is out all the same: the project's folder may be named anything.
      {"back-in", util::ErrorKind::kOutsideProject, R"(the link "back-in" leads outside the project, to "../p/file")"},
      {"loop", util::ErrorKind::kLinkLoop, R"(the link "loop" goes round in a circle)"},
      {"here", util::ErrorKind::kLinkLoop, R"(the link "here" leads to the project itself)"},
      {"app/back", util::ErrorKind::kLinkLoop, R"(the link "app/back" leads to the project itself)"},
  };
  TreeHost& host = HostTree();
  const auto top = host.OpenTop(dir_ / "p");
  ASSERT_TRUE(top);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // With kYes a link that ends the path is followed too, which "out", "loop" and "here" need in
    // order to fail; under kNo they would be found as links.
    const auto located = Locate(host, **top, c.path, FollowLast::kYes);
    ASSERT_FALSE(located);
    EXPECT_EQ(located.error().Kind(), c.kind);
    EXPECT_EQ(located.error().Message(), c.message);
    // The rows cover both kinds that IsLinkFault accepts.
    EXPECT_TRUE(IsLinkFault(located.error()));
  }
}
#endif

}  // namespace
}  // namespace vardoutil
