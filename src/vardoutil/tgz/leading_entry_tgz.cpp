// The first entry stored in place, the rest handed to a gzip writer that goes on with the same member.
#include "vardoutil/tgz/leading_entry_tgz.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "util/format.h"
#include "vardoutil/deflate/crc32_combine.h"
#include "vardoutil/tgz/tar_format.h"

namespace vardoutil {
namespace {

// The same header GzipWriter writes.
constexpr std::array<unsigned char, 10> kGzipHeader{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 255};
constexpr std::size_t kBlockHeaderSize = 5;
constexpr std::size_t kMaxStored = 65535;
// Where the first entry's tar header lies: after the gzip header and its stored block's header.
constexpr std::uint64_t kHeaderOffset = kGzipHeader.size() + kBlockHeaderSize;
// Stored blocks gathered before each write to the file.
constexpr std::size_t kFlushSize = 1 << 20;

// A stored block's header, not final: BFINAL 0 and BTYPE 00 in the first byte, then LEN and NLEN.
std::array<char, kBlockHeaderSize> storedBlockHeader(std::size_t length) {
  const auto len = static_cast<std::uint16_t>(length);
  const auto nlen = static_cast<std::uint16_t>(~len);
  return {0, static_cast<char>(len & 0xff), static_cast<char>(len >> 8), static_cast<char>(nlen & 0xff),
          static_cast<char>(nlen >> 8)};
}

std::uint32_t crcOf(std::uint32_t crc, std::string_view bytes) {
  return static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

}  // namespace

LeadingEntryTgz::LeadingEntryTgz(OsFile& file, GzipOptions options) : file_(file), options_(std::move(options)) {}

LeadingEntryTgz::~LeadingEntryTgz() = default;

util::Result<> LeadingEntryTgz::start() {
  if (started_) return {};
  started_ = true;
  std::string head(reinterpret_cast<const char*>(kGzipHeader.data()), kGzipHeader.size());
  const auto block = storedBlockHeader(tar::kBlockSize);
  head.append(block.data(), block.size());
  head.append(tar::kBlockSize, '\0');
  return file_.Write(head);
}

void LeadingEntryTgz::store(std::string_view bytes) {
  crc_ = crcOf(crc_, bytes);
  length_ += bytes.size();
  while (!bytes.empty()) {
    if (!blockOpen_) {
      blockAt_ = out_.size();
      out_.append(kBlockHeaderSize, '\0');
      blockOpen_ = true;
    }
    const std::size_t room = kMaxStored - (out_.size() - blockAt_ - kBlockHeaderSize);
    const std::size_t take = std::min(room, bytes.size());
    out_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (take == room) endBlock();
  }
}

void LeadingEntryTgz::endBlock() {
  if (!blockOpen_) return;
  const auto header = storedBlockHeader(out_.size() - blockAt_ - kBlockHeaderSize);
  std::copy(header.begin(), header.end(), out_.begin() + static_cast<std::ptrdiff_t>(blockAt_));
  blockOpen_ = false;
}

// Writes the finished blocks, and with all the open one too; the open one moves to the front.
util::Result<> LeadingEntryTgz::flush(bool all) {
  const std::size_t done = blockOpen_ && !all ? blockAt_ : out_.size();
  const util::Result<> written = file_.Write(std::string_view(out_).substr(0, done));
  out_.erase(0, done);
  blockAt_ -= std::min(blockAt_, done);
  return written;
}

util::Result<> LeadingEntryTgz::Write(std::string_view bytes) {
  if (!state_) return state_;
  if (rest_) return util::Fail("tar: the first entry has ended");
  state_ = start();
  if (!state_) return state_;
  store(bytes);
  if (out_.size() >= kFlushSize) state_ = flush(false);
  return state_;
}

namespace {

// Eleven octal digits: sizes below 8 GiB.
constexpr std::uint64_t kOctalSizeLimit = std::uint64_t{1} << 33;

// The one block the entry's header has: a size of 8 GiB or more, which eleven octal digits cannot hold and
// for which no extended header can be put in front any more, is written in base 256.
util::Result<std::string> leadingHeader(TarEntry entry, std::uint64_t size) {
  const bool octalFits = size < kOctalSizeLimit;
  entry.size = octalFits ? size : 0;
  TRY_ASSIGN(std::string header, EncodeTarHeader(entry));
  if (header.size() != tar::kBlockSize) {
    return util::Fail(util::Format("tar: the header of %s does not fit one block", entry.name));
  }
  if (octalFits) return header;
  tar::UstarHeader block{};
  std::memcpy(&block, header.data(), sizeof(block));
  tar::PutBase256(block.size, sizeof(block.size), size);
  tar::Finalize(block);
  return std::string(reinterpret_cast<const char*>(&block), sizeof(block));
}

}  // namespace

util::Result<> LeadingEntryTgz::EndLeadingEntry(TarEntry entry) {
  if (!state_) return state_;
  state_ = start();
  if (!state_) return state_;
  const auto header = leadingHeader(entry, length_);
  if (!header) return state_ = util::Fail(header.error());
  store(std::string(static_cast<std::size_t>((tar::kBlockSize - length_ % tar::kBlockSize) % tar::kBlockSize), '\0'));
  endBlock();
  state_ = flush(true);
  if (state_) state_ = file_.WriteAt(kHeaderOffset, *header);
  if (!state_) return state_;
  const std::uint32_t headerCrc = crcOf(0, *header);
  const GzipPrefix prefix{
      .crc = Crc32Combine(headerCrc, crc_, length_),
      .length = tar::kBlockSize + length_};
  rest_ = std::make_unique<GzipWriter>(file_, options_, prefix);
  return {};
}

util::Result<> LeadingEntryTgz::Close() {
  if (!state_) return state_;
  if (!rest_) return util::Fail("tar: the first entry never ended");
  state_ = rest_->Close();
  return state_;
}

}  // namespace vardoutil
