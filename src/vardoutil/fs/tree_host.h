// What a walk of a project asks of the host: directories listed with their entries' kinds, an entry's
// status without following a link, regular files opened without blocking and read, links' targets, and
// which file an entry is. Entries are always reached from their directory by the name its listing gave (or
// one element named by the caller), never by a path read again: a listed name is one element, whatever it
// holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "vardoutil/fs/path_status.h"

namespace vardoutil {

// Which file an entry is, so that one met under another name can be told to be the same.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// An entry's status, taken without following a link.
struct EntryStatus {
  FileKind kind = FileKind::kOther;
  std::uint32_t mode = 0;  // permission bits, with set-user-ID, set-group-ID and sticky
  std::uint64_t size = 0;  // regular files
  // What tells a file that changed from one that did not: its size with these, each in the host's own
  // units (modification and change time on POSIX, last write time on Windows).
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  FileIdentity identity;
};

// Whether a file's contents may have changed between the two statuses.
bool ContentsMayDiffer(const EntryStatus& before, const EntryStatus& after);

// One entry of a directory.
struct ListedEntry {
  std::string name;  // UTF-8: the order of the walk and the names it gives
  // The name as the listing spelt it, which is how the entry is reached: on Windows, in a case-sensitive
  // folder another spelling may name another file, and not every name there is valid UTF-16.
  std::filesystem::path::string_type hostName;
  // What the listing says the entry is; kOther when it does not say.
  FileKind kind = FileKind::kOther;
  // The whole status, where the listing tells it.
  std::optional<EntryStatus> status;

  // An entry named by the caller, one element of a path; what it is is asked when needed.
  static ListedEntry Named(std::string_view name);
};

class TreeHost {
 public:
  class Directory {
   public:
    virtual ~Directory() = default;
  };
  class File {
   public:
    virtual ~File() = default;
  };

  virtual ~TreeHost() = default;

  // The walk's top, named by a path that may pass through links; anything but a directory is refused with
  // "open <path>: not a directory".
  virtual util::Result<std::unique_ptr<Directory>> OpenTop(const std::filesystem::path& path) = 0;
  // A directory of parent's, never through a link; status gets its status.
  virtual util::Result<std::unique_ptr<Directory>> OpenDirectory(Directory& parent, const ListedEntry& entry,
                                                                 EntryStatus& status) = 0;
  // The entries ("." and ".." left out), in ascending byte order of their UTF-8 names.
  virtual util::Result<std::vector<ListedEntry>> List(Directory& directory) = 0;
  virtual util::Result<EntryStatus> Status(Directory& parent, const ListedEntry& entry) = 0;
  // A regular file of parent's, opened without waiting and never through a link; anything else is refused
  // with NotRegularFile's message. status gets its status as opened.
  virtual util::Result<std::unique_ptr<File>> OpenFile(Directory& parent, const ListedEntry& entry,
                                                       EntryStatus& status) = 0;
  // Up to size bytes; 0 at the end.
  virtual util::Result<std::size_t> Read(File& file, char* buffer, std::size_t size) = 0;
  virtual util::Result<EntryStatus> Status(File& file) = 0;
  // A link's target as written in it ("/"-separated on every host).
  virtual util::Result<std::string> ReadLink(Directory& parent, const ListedEntry& entry) = 0;
  // The entry as a path, for messages.
  virtual std::filesystem::path PathOf(const Directory& parent, const ListedEntry& entry) const = 0;
  virtual std::filesystem::path PathOf(const Directory& directory) const = 0;
  // Whether two names of one directory may name the same entry (on Windows, names that differ in case).
  virtual bool MayBeSameName(std::string_view a, std::string_view b) const = 0;
  // Which file a path names; nothing when it cannot be told.
  virtual std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) = 0;
  virtual std::optional<FileIdentity> IdentityOf(Directory& parent, const ListedEntry& entry) = 0;
};

// The host's own.
TreeHost& HostTree();

}  // namespace vardoutil
