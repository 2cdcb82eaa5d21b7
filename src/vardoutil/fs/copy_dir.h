// Reproducing a project tree in the staging directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"
#include "vardoutil/fs/byte_progress.h"
#include "vardoutil/fs/path_status.h"

namespace vardoutil {

// Copies the tree below source onto destination, depth first in byte order of names. Symbolic links are
// recreated with the same target text, directories get the source's permission bits, files are copied
// with CopyFile. The first failure stops the copy.
util::Result<> CopyDir(const std::filesystem::path& source, const std::filesystem::path& destination);

// The same, adding each copied file's size to copied->done as it goes (when copied is not null).
util::Result<> CopyDir(const std::filesystem::path& source, const std::filesystem::path& destination,
                       ByteProgress* copied);

// What the routed copy does with an entry at the top of the tree.
enum class TopEntryRoute {
  kCopy,      // copied as CopyDir copies it
  kHandOver,  // a directory made in the copy, empty: what is below it goes to the consumer instead
  kVisit,     // opened, listed or read as a link as the copy would, so that it fails alike; nothing written
};

// An entry below a handed-over directory, as the copy would have made it.
struct HandedEntry {
  std::string name;  // below the handed-over directory, elements joined by "/"
  FileKind kind = FileKind::kRegular;  // kRegular, kDirectory or kSymlink
  std::uint32_t mode = 0;  // the bits the copy would have: a file's own, a directory's as the umask leaves them
  std::uint64_t size = 0;  // regular files: the bytes that follow through Contents
  std::string linkTarget;  // symbolic links
};

// A top-level file read before the copy, so that its copy is the same reading.
struct EarlyFile {
  std::string contents;
  std::uint32_t mode = 0;  // permission bits of the file read
};

// Takes what a routed copy does not write. Failures of the consumer's own are its own to keep: the copy
// goes on and reports only what reading the tree and writing the copy met.
class CopyConsumer {
 public:
  virtual ~CopyConsumer() = default;
  virtual TopEntryRoute Route(std::string_view topName) = 0;
  // A top-level file already read, copied from memory; null to copy it from the tree.
  virtual const EarlyFile* ReadBefore(std::string_view topName) = 0;
  // Whether a handed-over entry (named as in HandedEntry) is also written into the copy.
  virtual bool AlsoCopy(std::string_view name) = 0;
  // An entry handed over, in the copy's order; a regular file's contents follow in one or more pieces.
  virtual void Entry(const HandedEntry& entry) = 0;
  virtual void Contents(std::string_view bytes) = 0;
};

// What the umask takes from the bits of entries created in destination (an existing directory), when a
// routed copy there can hand over entries with the bits the copy would give them: the platform routes,
// and no default ACL rules instead of the umask. Nothing otherwise.
std::optional<std::uint32_t> RoutedCopyMask(const std::filesystem::path& destination);

// CopyDir with each top-level entry routed by consumer. The failures met, their order and their texts are
// those of CopyDir, save the writing of what is not copied. A handed-over file is read up to the size its
// status gave when it was opened: one that shrinks meanwhile hands over fewer bytes than its entry says.
util::Result<> CopyDirRouted(const std::filesystem::path& source, const std::filesystem::path& destination,
                             ByteProgress* copied, CopyConsumer& consumer);

}  // namespace vardoutil
