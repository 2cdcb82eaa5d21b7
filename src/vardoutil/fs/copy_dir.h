// Reading a project tree once: each entry is copied into the staging directory, handed to a consumer as it
// is read, both, or only visited, as the consumer decides.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "vardoutil/fs/byte_progress.h"
#include "vardoutil/fs/path_status.h"

namespace vardoutil {

// What the walk does with one entry. Neither: the entry is only visited, opened, listed or read as a
// link as a copy would, so that the walk fails where and as a copy would; nothing is written.
struct EntryRoute {
  bool copy = false;  // written into the copy; only where its directory is in the copy
  bool hand = false;  // given to the consumer, a regular file's contents with it
};

// An entry handed to the consumer.
struct HandedEntry {
  std::string path;  // below the walk's top, elements joined by "/"
  FileKind kind = FileKind::kRegular;  // kRegular, kDirectory or kSymlink
  std::uint32_t mode = 0;  // the source's permission bits, with a directory's sticky bit; links 0777
  std::uint64_t size = 0;  // regular files: the bytes that follow through Contents
  std::string linkTarget;  // symbolic links
};

// A file read before the walk, so that its copy is that same reading.
struct EarlyFile {
  std::string contents;
  std::uint32_t mode = 0;  // permission bits of the file read
};

// Decides each entry's road and takes what is handed over. Failures of the consumer's own are its own to
// keep: the walk goes on and reports only what reading the tree and writing the copy met.
class CopyConsumer {
 public:
  virtual ~CopyConsumer() = default;
  // path is below the walk's top, elements joined by "/"; kind is what the listing or status says.
  virtual EntryRoute Route(std::string_view path, FileKind kind) = 0;
  // A file already read, copied from memory without being opened again; null to read it from the tree.
  virtual const EarlyFile* ReadBefore(std::string_view path) = 0;
  // An entry handed over, in the walk's order; a regular file's contents follow in one or more pieces.
  virtual void Entry(const HandedEntry& entry) = 0;
  virtual void Contents(std::string_view bytes) = 0;
  // A symbolic link written into the copy, with its target as written: what it leads to may be wanted
  // in the copy too.
  virtual void LinkCopied(std::string_view path, std::string_view target) = 0;
};

struct CopyOptions {
  // Bytes of regular files added to done as they are read.
  ByteProgress* progress = nullptr;
  // Entries the walk passes over without a trace (the copy itself, a file being written beside it), when
  // they lie inside the tree.
  std::vector<std::filesystem::path> leaveOut;
};

// Walks the directory source (named through links or not) depth first, each directory before its
// contents and the names of one directory in byte order, and reproduces what the consumer routes to the
// copy under destination, which source itself maps onto and which may exist. Symbolic links inside are
// not followed: a copied one is a link with the same target text (on Windows they are followed, as the
// status there has always taken them). Copied directories and files keep the
// source's permission bits (and a directory its sticky bit), whatever the umask. Only regular files are
// ever opened; anything else fails the walk. A handed file is read up to the size its status gave when it
// was opened. The first failure stops the walk; a source that is not a directory is one.
util::Result<> CopyDir(const std::filesystem::path& source, const std::filesystem::path& destination,
                       CopyConsumer& consumer, const CopyOptions& options = {});

}  // namespace vardoutil
