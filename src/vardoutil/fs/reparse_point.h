// What a Windows listing and a reparse point say of an entry, read without the system: which entries are
// links (symbolic links and junctions, never followed), the order and names of a listing, and the target a
// link's reparse data holds. Kept apart from the system's calls so that every host's tests can feed it
// records and buffers that wine cannot make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vardoutil/fs/path_status.h"
#include "vardoutil/fs/tree_host.h"

namespace vardoutil {

// The system's values, which windows.h gives only on Windows.
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;
inline constexpr std::uint32_t kReparseTagMountPoint = 0xA0000003;  // a junction
inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;

// One entry as a directory listing gives it (WIN32_FIND_DATAW).
struct FoundRecord {
  std::u16string name;
  std::uint32_t attributes = 0;
  // With the reparse-point attribute, which kind of reparse point (dwReserved0); meaningless without it.
  std::uint32_t reparseTag = 0;
};

// A symbolic link or a junction is a link; any other reparse point (a cloud placeholder, a deduplicated
// file) is the file or directory its attributes say, as are wine's directories that lead elsewhere (tag 0).
FileKind KindOfAttributes(std::uint32_t attributes, std::uint32_t reparseTag);

// The entries of a listing, "." and ".." left out, each with its kind, in ascending byte order of their
// UTF-8 names; each keeps its name as the listing spelt it.
std::vector<ListedEntry> ListingOf(const std::vector<FoundRecord>& records);

// The target held by reparse data as FSCTL_GET_REPARSE_POINT returns it, "/"-separated: a relative symbolic
// link's as written; an absolute one's or a junction's as the absolute path the system goes to ("C:/x",
// "//server/share/x", "//?/Volume{…}/"), so that it never reads as a place inside the project. Nothing
// when the data is not a link's or does not hold together.
std::optional<std::string> ReparseTargetOf(std::string_view data);

}  // namespace vardoutil
