// The one walk of a project's trees, written once over the host's primitives (tree_host.h): depth first,
// each directory before its contents, the names of one directory in byte order, links never followed.
// What it meets goes to a sink (the copy into the staging directory, app.tgz), is only visited, or only
// sized, as the caller asks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "vardoutil/fs/byte_progress.h"
#include "vardoutil/fs/tree_host.h"

namespace vardoutil {

// An entry as the walk hands it over.
struct WalkedEntry {
  std::string path;  // the name the caller gave the walk's root, then "/" and the names below it
  FileKind kind = FileKind::kRegular;  // kRegular, kDirectory or kSymlink
  std::uint32_t mode = 0;  // a file's permission bits, a directory's with its sticky bit; links 0777
  std::uint64_t size = 0;  // regular files: the bytes that follow through Contents
  std::string linkTarget;  // symbolic links, as written
};

// Takes what a reading walk hands over. A failure stops the walk; a sink that would rather go on keeps its
// own failures and returns success.
class WalkSink {
 public:
  virtual ~WalkSink() = default;
  virtual util::Result<> Entry(const WalkedEntry& entry) = 0;
  // A regular file's contents, in one or more pieces, after its entry.
  virtual util::Result<> Contents(std::string_view bytes) = 0;
};

enum class WalkMode {
  kRead,   // every entry to the sink, regular files with their contents
  kVisit,  // every entry opened, listed or read as a link as a reading would, so that the walk fails where and
           // as reading would; nothing is read or handed over
  kSize,   // only the statuses: the regular files' sizes are added to the progress total; nothing fails
};

struct WalkOptions {
  // Reading adds the bytes it reads to done; sizing adds the sizes to total.
  ByteProgress* progress = nullptr;
  // Entries passed over without a trace (the staging directory, the package being written) where the walk
  // meets them.
  std::vector<std::filesystem::path> leaveOut;
};

// The failure for a file whose status after it was read differs from its status before.
util::Error ChangedWhileRead(const std::filesystem::path& path);

class Walker {
 public:
  Walker(TreeHost& host, const WalkOptions& options);

  // Walks entry of parent, naming it name.
  util::Result<> WalkEntry(TreeHost::Directory& parent, const ListedEntry& entry, const std::string& name,
                           WalkMode mode, WalkSink* sink);
  // Walks the entries of directory, each named prefix + "/" + its name (its bare name when prefix is empty).
  util::Result<> WalkChildren(TreeHost::Directory& directory, const std::string& prefix, WalkMode mode,
                              WalkSink* sink);
  // Hands one regular file of parent's to the sink, named name: opened, read to the size its status gives
  // (to its end when that is 0, as some pseudo files do not tell their size), and refused when its status
  // changed meanwhile.
  util::Result<> ReadFile(TreeHost::Directory& parent, const ListedEntry& entry, const std::string& name,
                          WalkSink& sink);

  // Whether the walk passes entry of parent over (see WalkOptions::leaveOut).
  bool LeftOut(TreeHost::Directory& parent, const ListedEntry& entry);

 private:
  struct LeftOutEntry {
    std::string name;
    FileIdentity identity;
  };

  util::Result<FileKind> kindOf(TreeHost::Directory& parent, const ListedEntry& entry);
  util::Result<> walkDirectory(TreeHost::Directory& parent, const ListedEntry& entry, const std::string& name,
                               WalkMode mode, WalkSink* sink);
  util::Result<> readContents(TreeHost::File& file, const std::filesystem::path& path, const EntryStatus& before,
                              WalkedEntry entry, WalkSink& sink);
  void count(std::uint64_t bytes) const;

  TreeHost& host_;
  ByteProgress* progress_;
  std::vector<LeftOutEntry> leftOut_;
  std::vector<char> buffer_;
};

}  // namespace vardoutil
