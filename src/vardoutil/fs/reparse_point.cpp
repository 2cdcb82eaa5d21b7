// Listings and reparse data read as the Windows walk reads them, on any host.
#include "vardoutil/fs/reparse_point.h"

#include <algorithm>
#include <filesystem>

#include "util/utf16.h"

namespace vardoutil {
namespace {

// The reparse data's layout: tag, length of what follows the header, a reserved word; then the offsets and
// lengths (in bytes, from the start of the names) of the substitute name, which the system follows, and
// the print name, which it shows; a symbolic link has its flags next; then the names, in UTF-16.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kNamesOffsetsAt = 8;
constexpr std::size_t kMountPointNamesAt = 16;
constexpr std::size_t kSymlinkFlagsAt = 16;
constexpr std::size_t kSymlinkNamesAt = 20;
constexpr std::uint32_t kSymlinkRelative = 1;

// What the system writes before an absolute target's path in the object namespace.
constexpr std::u16string_view kObjectPrefix = u"\\??\\";

std::uint32_t littleEndian(std::string_view data, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(data[at + i]);
  return value;
}

// The name the offsets at offsetAt give, within the names that start at namesAt and end at end.
std::optional<std::u16string> nameAt(std::string_view data, std::size_t offsetAt, std::size_t namesAt,
                                     std::size_t end) {
  const std::size_t offset = littleEndian(data, offsetAt, 2);
  const std::size_t length = littleEndian(data, offsetAt + 2, 2);
  if (offset % 2 != 0 || length % 2 != 0 || namesAt + offset + length > end) return std::nullopt;
  std::u16string name(length / 2, u'\0');
  for (std::size_t i = 0; i < name.size(); ++i) {
    name[i] = static_cast<char16_t>(littleEndian(data, namesAt + offset + 2 * i, 2));
  }
  return name;
}

bool isDriveStart(std::u16string_view path) {
  return path.size() >= 2 && path[1] == u':' &&
         ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

// An absolute target from the object-namespace path the system follows: a drive's path as such, a share's
// as "\\server\share", anything else (a volume by its GUID) in the verbatim form. What is not in the object
// namespace is a device path ("\Device\…"), rooted already.
std::optional<std::u16string> absoluteTarget(std::u16string_view substitute) {
  if (!substitute.starts_with(kObjectPrefix)) {
    if (!substitute.starts_with(u'\\')) return std::nullopt;
    return std::u16string(substitute);
  }
  const std::u16string_view path = substitute.substr(kObjectPrefix.size());
  if (isDriveStart(path)) return std::u16string(path);
  if (path.starts_with(u"UNC\\")) return u"\\\\" + std::u16string(path.substr(4));
  return u"\\\\?\\" + std::u16string(path);
}

std::filesystem::path::string_type hostNameOf(const std::u16string& name) {
#ifdef _WIN32
  // Code unit for code unit: a name need not be valid UTF-16, and only this spelling reaches the entry.
  return {name.begin(), name.end()};
#else
  return util::Utf16ToUtf8(name);
#endif
}

}  // namespace

FileKind KindOfAttributes(std::uint32_t attributes, std::uint32_t reparseTag) {
  const bool link = (attributes & kAttributeReparsePoint) != 0 &&
                    (reparseTag == kReparseTagSymlink || reparseTag == kReparseTagMountPoint);
  if (link) return FileKind::kSymlink;
  return (attributes & kAttributeDirectory) != 0 ? FileKind::kDirectory : FileKind::kRegular;
}

std::vector<ListedEntry> ListingOf(const std::vector<FoundRecord>& records) {
  std::vector<ListedEntry> entries;
  entries.reserve(records.size());
  for (const FoundRecord& record : records) {
    if (record.name == u"." || record.name == u"..") continue;
    entries.push_back({.name = util::Utf16ToUtf8(record.name),
                       .hostName = hostNameOf(record.name),
                       .kind = KindOfAttributes(record.attributes, record.reparseTag),
                       .status = std::nullopt});
  }
  std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
  return entries;
}

std::optional<std::string> ReparseTargetOf(std::string_view data) {
  if (data.size() < kHeaderSize) return std::nullopt;
  const std::uint32_t tag = littleEndian(data, 0, 4);
  const std::size_t end = kHeaderSize + littleEndian(data, 4, 2);
  if (end > data.size()) return std::nullopt;
  const bool symlink = tag == kReparseTagSymlink;
  if (!symlink && tag != kReparseTagMountPoint) return std::nullopt;
  const std::size_t namesAt = symlink ? kSymlinkNamesAt : kMountPointNamesAt;
  if (namesAt > end) return std::nullopt;
  const auto substitute = nameAt(data, kNamesOffsetsAt, namesAt, end);
  if (!substitute || substitute->empty()) return std::nullopt;
  const bool relative = symlink && (littleEndian(data, kSymlinkFlagsAt, 4) & kSymlinkRelative) != 0;
  std::optional<std::u16string> target = relative ? substitute : absoluteTarget(*substitute);
  if (!target) return std::nullopt;
  std::replace(target->begin(), target->end(), u'\\', u'/');
  return util::Utf16ToUtf8(*target);
}

}  // namespace vardoutil
