// A tree read from the project into the staging directory: its regular files' contents lie there at the
// tree's place, and every entry is recorded as the walk gave it, links included, so that the archives are
// written from the record and the staging directory itself never holds a link.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/error.h"
#include "vardoutil/fs/os_file.h"
#include "vardoutil/fs/walk.h"

namespace vardoutil {

struct StagedEntry {
  std::string path;  // below the tree's root, "/"-joined; "" for the root
  FileKind kind = FileKind::kRegular;  // kRegular, kDirectory or kSymlink
  std::uint32_t mode = 0;
  std::int64_t mtime = 0;  // seconds since 1970: when it was read
  std::string linkTarget;
};

struct StagedTree {
  std::string place;  // below the staging directory, "/"-joined
  std::vector<StagedEntry> entries;  // in the walk's order, the root first
};

// What tree holds at place (below the staging directory), as a tree of its own; nothing when place does not
// lie strictly inside tree or holds no entry of it.
std::optional<StagedTree> StagedSubtree(const StagedTree& tree, std::string_view place);

// Where a "/"-separated name below the staging directory lies there, with the host's separators.
std::filesystem::path StagedPath(const std::filesystem::path& stagingDir, std::string_view name);

// Seconds since 1970 now, rounded as the archives round a file's modification time.
std::int64_t NowSeconds();

// Makes the directories of place (below dir, "/"-separated) that are missing, open to their owner alone.
util::Result<> MakeStagingDirs(const std::filesystem::path& dir, std::string_view place);

// Takes what a reading walk hands over, named place and below: regular files and the directories below the
// root are created new in the staging directory (never through a link, never over another entry: on a host
// that does not tell names apart by case, two that differ only in case fail with "file exists"), the root
// directory is made or taken as it is, links are only recorded.
class StagingSink final : public WalkSink {
 public:
  StagingSink(std::filesystem::path stagingDir, std::string place);

  util::Result<> Entry(const WalkedEntry& entry) override;
  util::Result<> Contents(std::string_view bytes) override;

  // The tree, its last file closed.
  util::Result<StagedTree> Finish();

 private:
  util::Result<> closeFile();

  std::filesystem::path stagingDir_;
  StagedTree tree_;
  std::optional<OsFile> file_;
};

}  // namespace vardoutil
