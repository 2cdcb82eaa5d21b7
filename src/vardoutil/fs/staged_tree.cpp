// The staging directory's copy of a tree and the record of its entries.
#include "vardoutil/fs/staged_tree.h"

#include <chrono>

#include "vardoutil/fs/create_new.h"
#include "vardoutil/fs/directory.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {

namespace fs = std::filesystem;

// Entry paths are relative to their tree's place, with the place itself as the empty path, so they
// are cut down again here: with tree.place "a" and place "a/b", entry "b" becomes "" and "b/c"
// becomes "c". The tree's own place gives nullopt, as does one with no entry at or below it.
std::optional<StagedTree> StagedSubtree(const StagedTree& tree, std::string_view place) {
  if (!place.starts_with(tree.place + "/")) return std::nullopt;
  const std::string below(place.substr(tree.place.size() + 1));
  StagedTree subtree{.place = std::string(place), .entries = {}};
  for (const StagedEntry& entry : tree.entries) {
    if (entry.path == below) {
      subtree.entries.push_back(entry);
      subtree.entries.back().path.clear();
    } else if (entry.path.starts_with(below + "/")) {
      // The slash in the test keeps out siblings that share a prefix, such as "bc" beside "b".
      subtree.entries.push_back(entry);
      subtree.entries.back().path.erase(0, below.size() + 1);
    }
  }
  if (subtree.entries.empty()) return std::nullopt;
  return subtree;
}

fs::path StagedPath(const fs::path& stagingDir, std::string_view name) {
  return stagingDir / PathFromText(name).make_preferred();
}

// Rounds to the nearest second, halves up: 12.499 s gives 12, 12.5 s gives 13.
std::int64_t NowSeconds() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  return seconds.count() + (now - seconds >= std::chrono::milliseconds(500) ? 1 : 0);
}

// Parents come first: "a/b" makes "a", then "a/b", where find returns npos and substr takes the
// whole place.
util::Result<> MakeStagingDirs(const fs::path& dir, std::string_view place) {
  for (std::size_t slash = place.find('/');; slash = place.find('/', slash + 1)) {
    TRY(MakeDir(StagedPath(dir, place.substr(0, slash)), fs::perms::owner_all));
    if (slash == std::string_view::npos) return {};
  }
}

StagingSink::StagingSink(fs::path stagingDir, std::string place) : stagingDir_(std::move(stagingDir)) {
  tree_.place = std::move(place);
}

util::Result<> StagingSink::closeFile() {
  if (!file_) return {};
  util::Result<> closed = file_->Close();
  // Dropped even when Close failed, so a later call does not close it again.
  file_.reset();
  return closed;
}

util::Result<> StagingSink::Entry(const WalkedEntry& entry) {
  TRY(closeFile());
  const std::string below = entry.path.size() > tree_.place.size() ? entry.path.substr(tree_.place.size() + 1) : "";
  // Recorded before anything is made, with the time of staging as mtime.
  tree_.entries.push_back({.path = below, .kind = entry.kind, .mode = entry.mode, .mtime = NowSeconds(),
                           .linkTarget = entry.linkTarget});
  const fs::path target = StagedPath(stagingDir_, entry.path);
  switch (entry.kind) {
    case FileKind::kDirectory: {
      if (below.empty()) return MakeStagingDirs(stagingDir_, entry.path);
      TRY_ASSIGN(const bool made, CreatePrivateDir(target));
      if (!made) return util::Fail(PathError("mkdir", target, std::make_error_code(std::errc::file_exists)));
      return {};
    }
    case FileKind::kRegular: {
      // A tree that is a single file has no directory entry ahead of it to make its parents.
      if (const std::size_t slash = entry.path.rfind('/'); below.empty() && slash != std::string::npos) {
        TRY(MakeStagingDirs(stagingDir_, std::string_view(entry.path).substr(0, slash)));
      }
      TRY_ASSIGN(OsFile file, OsFile::CreateNew(target));
      file_.emplace(std::move(file));
      return {};
    }
    // Other kinds, links among them, are only recorded.
    default: return {};
  }
}

// Needs the file that Entry opened for a regular entry.
util::Result<> StagingSink::Contents(std::string_view bytes) { return file_->Write(bytes); }

// The last file has no later Entry to close it. The tree is moved out, so call this once.
util::Result<StagedTree> StagingSink::Finish() {
  TRY(closeFile());
  return std::move(tree_);
}

}  // namespace vardoutil
