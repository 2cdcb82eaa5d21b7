// Staged trees into a tar stream.
#include "vardoutil/tgz/staged_tar.h"

#include <algorithm>
#include <memory>
#include <string>

#include "util/format.h"
#include "vardoutil/fs/os_file.h"
#include "vardoutil/fs/path_status.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kStagedReadSize = 128 * 1024;

// The tree's root has an empty path and maps to tree.place itself, without a trailing slash: place
// "a" gives "a" for the root and "a/b" for the entry "b".
fs::path stagedPath(const fs::path& stagingDir, const StagedTree& tree, const StagedEntry& entry) {
  return StagedPath(stagingDir, entry.path.empty() ? tree.place : tree.place + "/" + entry.path);
}

// The copy is the build's own: its size is what it holds now (the manifest has been rewritten since it was
// read), and it is read to that size.
util::Result<> storeContents(TarWriter& tar, const fs::path& path, std::uint64_t size, ByteProgress* progress) {
  TRY_ASSIGN(OsFile file, OsFile::OpenRead(path));
  const auto buffer = std::make_unique<char[]>(kStagedReadSize);
  // Counts down from the size already written in the header, so a file that has grown since is cut
  // off there and the entry stays as long as its header says.
  for (std::uint64_t left = size; left > 0;) {
    TRY_ASSIGN(const std::size_t got,
               file.Read(buffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kStagedReadSize))));
    // The header has already promised size bytes, so a file that ends early must fail the archive:
    // the reader would otherwise take the next header for contents.
    if (got == 0) return util::Fail(util::Format("file %s shrank while being archived", PathText(path)));
    TRY(tar.Write({buffer.get(), got}));
    if (progress) progress->done += got;
    left -= got;
  }
  (void)file.Close();
  return {};
}

}  // namespace

char TarTypeOf(FileKind kind) {
  switch (kind) {
    case FileKind::kDirectory: return tar::type::kDirectory;
    case FileKind::kSymlink: return tar::type::kSymlink;
    default: return tar::type::kRegular;
  }
}

// Entries go out in the order of tree.entries, and the first failure stops the walk with the
// stream partly written. The caller closes tar.
util::Result<> WriteStagedTree(TarWriter& tar, const fs::path& stagingDir, const StagedTree& tree,
                               std::string_view name, const TgzWriteOptions& options) {
  for (const StagedEntry& entry : tree.entries) {
    // The size starts at 0 and is set only for regular files below. With a ceiling of 100, an
    // mtime of 250 becomes 100 and one of 40 stays.
    TarEntry header{.name = entry.path.empty() ? std::string(name) : std::string(name) + "/" + entry.path,
                    .type = TarTypeOf(entry.kind), .mode = entry.mode, .size = 0,
                    .mtime = options.mtimeCeiling ? std::min(entry.mtime, *options.mtimeCeiling) : entry.mtime,
                    .linkTarget = entry.linkTarget};
    // Nothing but a header is written for these, so their size has to stay 0.
    if (entry.kind != FileKind::kRegular) {
      TRY(tar.WriteHeader(header));
      continue;
    }
    const fs::path staged = stagedPath(stagingDir, tree, entry);
    // The size must be known before the contents are read, since the header precedes them; the
    // same number then bounds storeContents.
    TRY_ASSIGN(const PathStatus status, LstatPath(staged));
    header.size = status.size;
    TRY(tar.WriteHeader(header));
    TRY(storeContents(tar, staged, header.size, options.progress));
  }
  return {};
}

std::uint64_t StagedBytes(const fs::path& stagingDir, const StagedTree& tree) {
  std::uint64_t bytes = 0;
  for (const StagedEntry& entry : tree.entries) {
    if (entry.kind != FileKind::kRegular) continue;
    // A file whose status cannot be read counts as 0 here rather than failing; WriteStagedTree
    // reports that error when it reaches the file.
    if (const auto status = LstatPath(stagedPath(stagingDir, tree, entry))) bytes += status->size;
  }
  return bytes;
}

}  // namespace vardoutil
