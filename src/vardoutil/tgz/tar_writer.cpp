// Tar headers and contents framing for the writer.
#include "vardoutil/tgz/tar_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "util/format.h"

namespace vardoutil {
namespace {

// Turns entry descriptions into tar header blocks and frames contents around them on a byte sink.
// EncodeTarHeader first decides what the ustar fields can hold, puts the rest into PAX records
// ahead of the entry's own header, and returns the blocks without touching a sink. TarWriter sends
// those blocks out and counts the contents down against the announced size. Padding is not written
// with the contents but by finishEntry, when the next header or Close arrives. The calls therefore
// run WriteHeader, Write until the size is reached, and at the end Close.
constexpr std::size_t kNameSize = sizeof(tar::UstarHeader::name);
constexpr std::size_t kPrefixSize = sizeof(tar::UstarHeader::prefix);
constexpr std::size_t kLinkSize = sizeof(tar::UstarHeader::linkname);
// Eleven octal digits: the largest size and time the numeric fields take.
constexpr std::uint64_t kOctal11Limit = std::uint64_t{1} << 33;

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Where to cut a long name into prefix and name, at a "/" that leaves both parts within their fields.
std::optional<std::size_t> ustarSplit(std::string_view name) {
  // Non-ASCII names go to a PAX record whole, so splitting them would gain nothing.
  if (name.size() <= kNameSize || !isAscii(name)) return std::nullopt;
  // i is also the length of the prefix, so the search starts at the longest one allowed; it stops
  // before 0 because a leading "/" would leave an empty prefix.
  for (std::size_t i = std::min(name.size() - 1, kPrefixSize); i > 0; --i) {
    if (name[i] != '/') continue;
    const std::size_t rest = name.size() - i - 1;
    if (rest == 0) continue;
    // An earlier "/" would leave an even longer rest, so no other cut can work.
    if (rest > kNameSize) return std::nullopt;
    return i;
  }
  return std::nullopt;
}

// What a reader that ignores PAX records sees in a field: ASCII only, cut to the field.
void putText(char* field, std::size_t width, std::string_view text) {
  // A text that fills the field gets no closing NUL; after a shorter one the field keeps the zeros
  // of baseHeader.
  const std::size_t n = std::min(width, text.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    field[i] = static_cast<unsigned char>(c) < 0x80 ? c : '_';
  }
}

// The length at the front counts its own digits, so it is raised until it agrees with itself. With
// "path" and a 91-byte value, body is 98: the guess 99 gives 100, 100 gives 101, and 101 stays.
std::string paxRecord(std::string_view key, std::string_view value) {
  const std::size_t body = key.size() + value.size() + 3;  // " ", "=" and "\n"
  std::size_t length = body + 1;
  while (length != body + std::to_string(length).size()) length = body + std::to_string(length).size();
  return std::to_string(length) + " " + std::string(key) + "=" + std::string(value) + "\n";
}

tar::UstarHeader baseHeader(char type, std::uint32_t mode, std::uint64_t size, std::int64_t mtime) {
  // Zeroing matters: the fields not set below, such as the owner names and the prefix, must read
  // as empty.
  tar::UstarHeader header{};
  tar::PutOctal(header.mode, sizeof(header.mode), mode & 07777);
  tar::PutOctal(header.uid, sizeof(header.uid), 0);
  tar::PutOctal(header.gid, sizeof(header.gid), 0);
  // A size too large for the field is stored as 0 here; paxRecords carries the real one.
  tar::PutOctal(header.size, sizeof(header.size), size < kOctal11Limit ? size : 0);
  const bool timeFits = mtime >= 0 && static_cast<std::uint64_t>(mtime) < kOctal11Limit;
  tar::PutOctal(header.mtime, sizeof(header.mtime), timeFits ? static_cast<std::uint64_t>(mtime) : 0);
  header.typeflag = type;
  std::memcpy(header.magic, tar::kUstarMagic.data(), sizeof(header.magic));
  std::memcpy(header.version, tar::kUstarVersion.data(), sizeof(header.version));
  tar::PutOctal(header.devmajor, sizeof(header.devmajor), 0);
  tar::PutOctal(header.devminor, sizeof(header.devminor), 0);
  return header;
}

// The view points into the header, which must outlive it.
std::string_view blockBytes(const tar::UstarHeader& header) {
  return {reinterpret_cast<const char*>(&header), sizeof(header)};
}

bool carriesContents(char type) {
  return type == tar::type::kRegular || type == tar::type::kLegacyRegular || type == tar::type::kContiguous;
}

// The PAX records an entry needs, sorted by key; empty when ustar holds it all.
std::string paxRecords(const TarEntry& entry, std::uint64_t size, bool nameFits) {
  std::string records;
  // The order of these checks is what keeps the keys sorted.
  if (!isAscii(entry.linkTarget) || entry.linkTarget.size() > kLinkSize) {
    records += paxRecord("linkpath", entry.linkTarget);
  }
  if (entry.mtime < 0 || static_cast<std::uint64_t>(entry.mtime) >= kOctal11Limit) {
    records += paxRecord("mtime", std::to_string(entry.mtime));
  }
  if (!nameFits) records += paxRecord("path", entry.name);
  if (size >= kOctal11Limit) records += paxRecord("size", std::to_string(size));
  return records;
}

std::string paxHeaderName(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return "PaxHeaders/" + std::string(base);
}

}  // namespace

util::Result<std::string> EncodeTarHeader(const TarEntry& entry) {
  if (entry.name.empty()) return util::Fail("tar entry has an empty name");
  // A text field ends at its first NUL, so such a name would be read back cut short.
  if (entry.name.find('\0') != std::string::npos || entry.linkTarget.find('\0') != std::string::npos) {
    return util::Fail(util::Format("tar entry %q: names cannot hold a NUL byte", entry.name));
  }
  const std::uint64_t size = carriesContents(entry.type) ? entry.size : 0;
  const auto split = ustarSplit(entry.name);
  const bool nameFits = (entry.name.size() <= kNameSize && isAscii(entry.name)) || split.has_value();

  std::string blocks;
  const std::string records = paxRecords(entry, size, nameFits);
  if (!records.empty()) {
    tar::UstarHeader pax = baseHeader(tar::type::kPaxExtended, 0644, records.size(), entry.mtime);
    putText(pax.name, kNameSize, paxHeaderName(entry.name));
    // The checksum covers the other header fields, so this comes after the last of them is set.
    tar::Finalize(pax);
    blocks += blockBytes(pax);
    blocks += records;
    // The outer remainder turns a full block of padding into none when the records end exactly on
    // a block boundary.
    blocks.append((tar::kBlockSize - records.size() % tar::kBlockSize) % tar::kBlockSize, '\0');
  }

  tar::UstarHeader header = baseHeader(entry.type, entry.mode, size, entry.mtime);
  if (split) {
    putText(header.prefix, kPrefixSize, std::string_view(entry.name).substr(0, *split));
    putText(header.name, kNameSize, std::string_view(entry.name).substr(*split + 1));
  } else {
    putText(header.name, kNameSize, entry.name);
  }
  putText(header.linkname, kLinkSize, entry.linkTarget);
  tar::Finalize(header);
  blocks += blockBytes(header);
  return blocks;
}

util::Result<> TarWriter::put(std::string_view bytes) {
  // The first failure sticks: later calls return it and leave the sink alone.
  if (sinkState_) sinkState_ = out_.Write(bytes);
  return sinkState_;
}

util::Result<> TarWriter::finishEntry() {
  if (remaining_ > 0) {
    return util::Fail(util::Format("tar entry %q: %d bytes of contents missing", currentName_, remaining_));
  }
  if (padding_ > 0) {
    static constexpr std::array<char, tar::kBlockSize> kZeros{};
    // padding_ is at most 511 here, so one block of zeros is enough.
    TRY(put({kZeros.data(), static_cast<std::size_t>(padding_)}));
    padding_ = 0;
  }
  return {};
}

util::Result<> TarWriter::WriteHeader(const TarEntry& entry) {
  if (closed_) return util::Fail("tar: write after close");
  // Checked before finishEntry so that a failed sink is reported as itself and not as missing
  // contents.
  TRY(sinkState_);
  TRY(finishEntry());
  // Encoding precedes any output for this entry, so a refused name leaves the archive on a block
  // boundary and another entry can follow.
  TRY_ASSIGN(const std::string blocks, EncodeTarHeader(entry));
  TRY(put(blocks));
  currentName_ = entry.name;
  currentSize_ = carriesContents(entry.type) ? entry.size : 0;
  remaining_ = carriesContents(entry.type) ? entry.size : 0;
  // For 700 bytes, 700 % 512 is 188 and the padding 324; for 0 or 512 it is 0.
  padding_ = (tar::kBlockSize - remaining_ % tar::kBlockSize) % tar::kBlockSize;
  return {};
}

util::Result<> TarWriter::Write(std::string_view bytes) {
  if (closed_) return util::Fail("tar: write after close");
  // Tested before writing, so a piece that is too long is refused whole and the unsigned
  // subtraction below cannot wrap. Before the first header remaining_ is 0, and any non-empty
  // piece fails.
  if (bytes.size() > remaining_) {
    return util::Fail(util::Format("tar entry %q: contents longer than the %d bytes in its header", currentName_,
                                   currentSize_));
  }
  TRY(put(bytes));
  remaining_ -= bytes.size();
  return {};
}

util::Result<> TarWriter::Close() {
  if (closed_) return util::Fail("tar: write after close");
  // Set before anything can fail, so Close takes effect once: a second call gets the "write after
  // close" error even if the first one failed.
  closed_ = true;
  TRY(sinkState_);
  TRY(finishEntry());
  static constexpr std::array<char, 2 * tar::kBlockSize> kEndMarker{};
  return put({kEndMarker.data(), kEndMarker.size()});
}

}  // namespace vardoutil
