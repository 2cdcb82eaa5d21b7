// The tar reader: header blocks, PAX records and GNU long names merged into one header per entry.
#include "vardoutil/tgz/tar_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "util/format.h"
#include "vardoutil/tgz/tar_format.h"

namespace vardoutil {
namespace {

// PAX records and GNU long names are held whole in memory, so their size is capped.
constexpr std::int64_t kMaxMetadataSize = 1 << 20;

// GNU sparse headers: the flag telling that extension blocks follow, in the header and in each extension.
constexpr std::size_t kSparseExtendedOffset = 482;
constexpr std::size_t kExtensionExtendedOffset = 504;

// star archives carry this trailer and a 131-byte prefix.
constexpr std::size_t kStarTrailerOffset = 508;
constexpr std::string_view kStarTrailer{"tar\0", 4};
constexpr std::size_t kStarPrefixSize = 131;

std::int64_t paddingOf(std::int64_t size) { return (tar::kBlockSize - size % tar::kBlockSize) % tar::kBlockSize; }

bool isZeroBlock(const tar::UstarHeader& block) {
  const auto* bytes = reinterpret_cast<const char*>(&block);
  return std::all_of(bytes, bytes + tar::kBlockSize, [](char c) { return c == '\0'; });
}

bool hasContents(char typeflag) {
  switch (typeflag) {
    case tar::type::kHardLink:
    case tar::type::kSymlink:
    case tar::type::kCharDevice:
    case tar::type::kBlockDevice:
    case tar::type::kDirectory:
    case tar::type::kFifo:
      return false;
    default:
      return true;
  }
}

// The name as the block's format stores it: ustar (and star) split long names into prefix and name, the
// GNU format uses the prefix field's bytes for other things.
std::string blockName(const tar::UstarHeader& block) {
  std::string name(tar::FieldText(block.name, sizeof(block.name)));
  if (std::string_view(block.magic, sizeof(block.magic)) != tar::kUstarMagic) return name;
  const auto* bytes = reinterpret_cast<const char*>(&block);
  const bool star = std::string_view(bytes + kStarTrailerOffset, kStarTrailer.size()) == kStarTrailer;
  const std::string_view prefix = tar::FieldText(block.prefix, star ? kStarPrefixSize : sizeof(block.prefix));
  return prefix.empty() ? name : std::string(prefix) + "/" + name;
}

std::optional<std::int64_t> parseDecimal(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

struct TarReader::Pending {
  std::optional<std::string> longName;
  std::optional<std::string> longLink;
  std::optional<std::string> paxPath;
  std::optional<std::string> paxLinkpath;
  std::optional<std::int64_t> paxSize;
  bool seen = false;
};

namespace {

// Inside a header or its records the input may not end: an end there is a cut.
std::string_view reasonInside(const util::Error& error) {
  return error.Message() == kEndOfInput ? std::string_view(kUnexpectedEndOfInput) : error.Message();
}

util::Error invalidPax(const std::string& headerName) {
  return util::Error(util::Format("invalid PAX record in tar header %q", headerName));
}

}  // namespace

util::Result<std::optional<TarHeader>> TarReader::Next() {
  if (ended_) return std::nullopt;
  if (auto skipped = Skip(source_, static_cast<std::size_t>(remaining_ + padding_)); !skipped) {
    return util::Fail(util::Format("read %q: %w", current_, skipped.error()));
  }
  remaining_ = padding_ = 0;
  Pending pending;
  for (;;) {
    TRY_ASSIGN(auto entry, readEntry(pending));
    if (entry || ended_) return entry;
  }
}

// One header block: the entry it starts, or nothing when it held metadata for the next entry (or ended the
// archive, which sets ended_).
util::Result<std::optional<TarHeader>> TarReader::readEntry(Pending& pending) {
  tar::UstarHeader block;
  if (auto read = ReadFull(source_, std::span(reinterpret_cast<char*>(&block), sizeof(block))); !read) {
    if (read.error().Message() == kEndOfInput && !pending.seen) {
      ended_ = true;
      return std::nullopt;
    }
    const std::string_view reason = reasonInside(read.error());
    if (current_.empty()) return util::Fail(util::Format("read tar header: %s", reason));
    return util::Fail(util::Format("read tar header after %q: %s", current_, reason));
  }
  if (isZeroBlock(block)) {
    ended_ = true;
    return std::nullopt;
  }
  TarHeader header;
  header.name = blockName(block);
  header.typeflag = block.typeflag;
  if (!tar::ChecksumMatches(block)) {
    return util::Fail(util::Format("invalid tar header for %q: checksum mismatch", header.name));
  }
  const auto size = tar::ParseNumber(block.size, sizeof(block.size));
  if (!size || *size < 0) return util::Fail(util::Format("invalid tar header for %q: bad size", header.name));
  const auto mode = tar::ParseNumber(block.mode, sizeof(block.mode));
  if (!mode) return util::Fail(util::Format("invalid tar header for %q: bad mode", header.name));
  header.mode = *mode;
  header.linkname = tar::FieldText(block.linkname, sizeof(block.linkname));
  pending.seen = true;

  switch (header.typeflag) {
    case tar::type::kPaxExtended: {
      TRY_ASSIGN(const std::string records, readMetadata(header.name, *size));
      TRY(parsePax(records, header.name, pending));
      return std::nullopt;
    }
    case tar::type::kGnuLongName:
    case tar::type::kGnuLongLink: {
      TRY_ASSIGN(std::string text, readMetadata(header.name, *size));
      text.resize(std::strlen(text.c_str()));
      auto& target = header.typeflag == tar::type::kGnuLongName ? pending.longName : pending.longLink;
      target = std::move(text);
      return std::nullopt;
    }
    case tar::type::kGnuSparse:
      TRY(skipSparseExtensions(block, header.name));
      break;
    default:
      break;
  }

  if (pending.paxPath) header.name = *pending.paxPath;
  else if (pending.longName && !pending.longName->empty()) header.name = *pending.longName;
  if (pending.paxLinkpath) header.linkname = *pending.paxLinkpath;
  else if (pending.longLink && !pending.longLink->empty()) header.linkname = *pending.longLink;
  header.size = pending.paxSize.value_or(*size);
  if (header.typeflag == tar::type::kLegacyRegular) {
    header.typeflag = header.name.ends_with('/') ? tar::type::kDirectory : tar::type::kRegular;
  }
  if (!hasContents(header.typeflag)) header.size = 0;
  remaining_ = header.size;
  padding_ = paddingOf(header.size);
  current_ = header.name;
  return header;
}

util::Result<std::string> TarReader::readMetadata(const std::string& headerName, std::int64_t size) {
  if (size > kMaxMetadataSize) {
    return util::Fail(util::Format("tar header %q too large: %d bytes", headerName, size));
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  auto read = ReadFull(source_, text);
  if (read) read = Skip(source_, static_cast<std::size_t>(paddingOf(size)));
  if (!read) {
    const std::string_view reason = reasonInside(read.error());
    return util::Fail(util::Format("read %q: %s", headerName, reason));
  }
  return text;
}

// Records are "<length> <key>=<value>\n", the length counting the whole record. Only the keys that change
// what the extractor sees are kept; an empty value removes an earlier one.
util::Result<> TarReader::parsePax(std::string_view records, const std::string& headerName, Pending& pending) {
  while (!records.empty()) {
    const std::size_t space = records.find(' ');
    if (space == std::string_view::npos) return util::Fail(invalidPax(headerName));
    const auto length = parseDecimal(records.substr(0, space));
    if (!length || *length <= static_cast<std::int64_t>(space) + 1 ||
        *length > static_cast<std::int64_t>(records.size()) || records[*length - 1] != '\n') {
      return util::Fail(invalidPax(headerName));
    }
    const std::string_view record = records.substr(space + 1, static_cast<std::size_t>(*length) - space - 2);
    records.remove_prefix(static_cast<std::size_t>(*length));
    const std::size_t equals = record.find('=');
    if (equals == std::string_view::npos || equals == 0) return util::Fail(invalidPax(headerName));
    const std::string_view key = record.substr(0, equals);
    const std::string_view value = record.substr(equals + 1);
    if (key == "size") {
      if (value.empty()) {
        pending.paxSize.reset();
        continue;
      }
      pending.paxSize = parseDecimal(value);
      if (!pending.paxSize) return util::Fail(invalidPax(headerName));
    } else if (key == "path" || key == "linkpath") {
      // A NUL would cut the name short where the system reads it, past every check made on the whole.
      if (value.find('\0') != std::string_view::npos) return util::Fail(invalidPax(headerName));
      auto& target = key == "path" ? pending.paxPath : pending.paxLinkpath;
      if (value.empty()) target.reset();
      else target = std::string(value);
    }
  }
  return {};
}

// Old GNU sparse entries may continue their map in extension blocks before the data; those blocks are not
// counted in the size.
util::Result<> TarReader::skipSparseExtensions(const tar::UstarHeader& header, const std::string& name) {
  const auto* bytes = reinterpret_cast<const char*>(&header);
  bool extended = bytes[kSparseExtendedOffset] != '\0';
  std::array<char, tar::kBlockSize> extension{};
  while (extended) {
    if (auto read = ReadFull(source_, extension); !read) {
      const std::string_view reason = reasonInside(read.error());
      return util::Fail(util::Format("read %q: %s", name, reason));
    }
    extended = extension[kExtensionExtendedOffset] != '\0';
  }
  return {};
}

util::Result<std::size_t> TarReader::Read(std::span<char> buffer) {
  if (remaining_ <= 0 || buffer.empty()) return 0;
  const auto want = static_cast<std::size_t>(std::min<std::int64_t>(remaining_, static_cast<std::int64_t>(
                                                                                    buffer.size())));
  auto got = source_.Read(buffer.first(want));
  if (!got) return util::Fail(util::Format("read %q: %w", current_, got.error()));
  if (*got == 0) return util::Fail(util::Format("read %q: %s", current_, kUnexpectedEndOfInput));
  remaining_ -= static_cast<std::int64_t>(*got);
  return *got;
}

}  // namespace vardoutil
