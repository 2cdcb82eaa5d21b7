// A DEFLATE block walker that decodes codes but writes nothing, enough to find where a stream's final
// block begins and where it ends, and the rewrite that lets another stream follow.
#include "vardoutil/deflate/stitch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace vardoutil {
namespace {

static_assert(std::endian::native == std::endian::little, "the bit reader loads little-endian words");

constexpr unsigned kMaxCodeBits = 15;

// Length and distance symbols' extra bits.
constexpr std::array<std::uint8_t, 29> kLengthExtraBits{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtraBits{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block sends the code lengths of its code-length code.
// LEN 0 and its one's complement: what follows the header of an empty stored block.
constexpr std::array<std::uint8_t, 4> kEmptyStoredLengths{0x00, 0x00, 0xff, 0xff};
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

std::unexpected<util::Error> malformed(const char* what) { return util::Fail(std::string("deflate: ") + what); }

// The stream's bits, lowest bit of each byte first. Past the end it reads zeros and says so, since a
// walk over a cut stream could otherwise decode zeros for ever.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}

  // Makes at least 56 bits available.
  void Refill() {
    if (next_ + 8 <= data_.size()) {
      std::uint64_t word;
      std::memcpy(&word, data_.data() + next_, sizeof word);
      buffer_ |= word << count_;
      next_ += (63 - count_) / 8;
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      const std::uint64_t byte = next_ < data_.size() ? data_[next_] : 0;
      buffer_ |= byte << count_;
      count_ += 8;
      ++next_;
    }
  }

  std::uint32_t Peek(unsigned bits) const { return static_cast<std::uint32_t>(buffer_ & ((1ull << bits) - 1)); }
  void Consume(unsigned bits) {
    buffer_ >>= bits;
    count_ -= bits;
  }
  std::uint32_t Take(unsigned bits) {
    const std::uint32_t value = Peek(bits);
    Consume(bits);
    return value;
  }

  std::uint64_t Position() const { return std::uint64_t{next_} * 8 - count_; }
  bool PastEnd() const { return Position() > std::uint64_t{data_.size()} * 8; }

  // Moves to a byte position, as after a stored block's contents.
  void SeekByte(std::size_t byte) {
    next_ = byte;
    buffer_ = 0;
    count_ = 0;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t next_ = 0;
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

// A canonical prefix code. Codes of up to kRootBits bits are looked up in one small table indexed by the
// next input bits (entry: symbol and code length, 0 where no code begins, as an incomplete code allows);
// the rare longer codes are decoded bit by bit. A table as wide as the longest code would be built for
// every block and miss the cache on every symbol.
class HuffmanTable {
 public:
  // False for an over-subscribed code.
  bool Build(std::span<const std::uint8_t> lengths) {
    count_.fill(0);
    for (const std::uint8_t length : lengths) ++count_[length];
    count_[0] = 0;
    int left = 1;
    unsigned longest = 0;
    for (unsigned length = 1; length <= kMaxCodeBits; ++length) {
      left = left * 2 - static_cast<int>(count_[length]);
      if (left < 0) return false;
      if (count_[length] != 0) longest = length;
    }
    rootBits_ = std::min(longest, kRootBits);
    std::array<unsigned, kMaxCodeBits + 1> offset{};
    for (unsigned length = 1; length < kMaxCodeBits; ++length) offset[length + 1] = offset[length] + count_[length];
    std::array<unsigned, kMaxCodeBits + 1> next{};
    for (unsigned length = 1, code = 0; length <= kMaxCodeBits; ++length) {
      code = (code + count_[length - 1]) << 1;
      next[length] = code;
    }
    std::fill_n(root_.begin(), std::size_t{1} << rootBits_, std::uint16_t{0});
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
      const unsigned length = lengths[symbol];
      if (length == 0) continue;
      sorted_[offset[length]++] = static_cast<std::uint16_t>(symbol);
      const unsigned code = next[length]++;
      if (length > rootBits_) {
        root_[reverse(code >> (length - rootBits_), rootBits_)] = kLongCode;
        continue;
      }
      const auto entry = static_cast<std::uint16_t>(symbol << 4 | length);
      for (std::size_t i = reverse(code, length); i < (std::size_t{1} << rootBits_); i += std::size_t{1} << length) {
        root_[i] = entry;
      }
    }
    return true;
  }

  // The next symbol, or -1 when the input starts no code. Needs kMaxCodeBits bits available.
  int Decode(BitReader& in) const {
    const std::uint16_t entry = root_[in.Peek(rootBits_)];
    if (entry == kLongCode) return decodeLong(in);
    if (entry == 0) return -1;
    in.Consume(entry & 15u);
    return entry >> 4;
  }

 private:
  static constexpr unsigned kRootBits = 10;
  static constexpr std::uint16_t kLongCode = 0xffff;

  // Codes travel highest bit first while the stream is read lowest bit first.
  static unsigned reverse(unsigned code, unsigned length) {
    unsigned reversed = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1) reversed = reversed << 1 | (code & 1u);
    return reversed;
  }

  // Canonical decoding one bit at a time: the codes of each length are consecutive numbers.
  int decodeLong(BitReader& in) const {
    const std::uint32_t bits = in.Peek(kMaxCodeBits);
    unsigned code = 0;
    unsigned first = 0;
    unsigned index = 0;
    for (unsigned length = 1; length <= kMaxCodeBits; ++length) {
      code |= (bits >> (length - 1)) & 1u;
      if (code - first < count_[length]) {
        in.Consume(length);
        return sorted_[index + code - first];
      }
      index += count_[length];
      first = (first + count_[length]) << 1;
      code <<= 1;
    }
    return -1;
  }

  std::array<std::uint16_t, std::size_t{1} << kRootBits> root_{};
  unsigned rootBits_ = 0;
  std::array<std::uint16_t, kMaxCodeBits + 1> count_{};
  std::array<std::uint16_t, 288> sorted_{};  // symbols in code order
};

// The codes of the block being walked; small enough for the stack.
struct WalkTables {
  HuffmanTable literals;
  HuffmanTable distances;
  HuffmanTable codeLengths;
  std::array<std::uint8_t, 288 + 32> lengths{};
};

void useFixedCodes(WalkTables& tables) {
  auto& lengths = tables.lengths;
  std::fill_n(lengths.begin(), 144, 8);
  std::fill_n(lengths.begin() + 144, 112, 9);
  std::fill_n(lengths.begin() + 256, 24, 7);
  std::fill_n(lengths.begin() + 280, 8, 8);
  tables.literals.Build(std::span(lengths).first(288));
  // 32 codes of which 30 and 31 never occur in a valid stream.
  std::fill_n(lengths.begin(), 32, 5);
  tables.distances.Build(std::span(lengths).first(32));
}

util::Result<> readDynamicCodes(BitReader& in, WalkTables& tables) {
  in.Refill();
  const unsigned literalCount = in.Take(5) + 257;
  const unsigned distanceCount = in.Take(5) + 1;
  const unsigned codeLengthCount = in.Take(4) + 4;
  if (literalCount > 286 || distanceCount > 30) return malformed("too many length or distance codes");
  std::array<std::uint8_t, 19> codeLengthLengths{};
  for (unsigned i = 0; i < codeLengthCount; ++i) {
    in.Refill();
    codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(in.Take(3));
  }
  if (!tables.codeLengths.Build(codeLengthLengths)) return malformed("invalid code-length code");
  auto& lengths = tables.lengths;
  const unsigned total = literalCount + distanceCount;
  for (unsigned i = 0; i < total;) {
    in.Refill();
    const int symbol = tables.codeLengths.Decode(in);
    if (symbol < 0) return malformed("invalid code length");
    if (symbol < 16) {
      lengths[i++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    if (symbol == 16 && i == 0) return malformed("repeated code length without a previous one");
    const std::uint8_t value = symbol == 16 ? lengths[i - 1] : 0;
    const unsigned repeat = symbol == 16 ? 3 + in.Take(2) : symbol == 17 ? 3 + in.Take(3) : 11 + in.Take(7);
    if (i + repeat > total) return malformed("code lengths run past their count");
    std::fill_n(lengths.begin() + i, repeat, value);
    i += repeat;
  }
  if (lengths[256] == 0) return malformed("no end-of-block code");
  if (!tables.literals.Build(std::span(lengths).first(literalCount)) ||
      !tables.distances.Build(std::span(lengths).subspan(literalCount, distanceCount))) {
    return malformed("invalid literal or distance code");
  }
  return {};
}

util::Result<> skipCodes(BitReader& in, const WalkTables& tables) {
  for (;;) {
    // One refill covers the longest literal/length code, its extra bits, a distance code and its extra bits.
    in.Refill();
    if (in.PastEnd()) return malformed("stream ends inside a block");
    const int symbol = tables.literals.Decode(in);
    if (symbol < 256) {
      if (symbol < 0) return malformed("invalid literal/length code");
      continue;
    }
    if (symbol == 256) return {};
    const auto length = static_cast<unsigned>(symbol - 257);
    if (length >= kLengthExtraBits.size()) return malformed("invalid length symbol");
    in.Consume(kLengthExtraBits[length]);
    const int distance = tables.distances.Decode(in);
    if (distance < 0 || distance >= static_cast<int>(kDistanceExtraBits.size())) {
      return malformed("invalid distance code");
    }
    in.Consume(kDistanceExtraBits[static_cast<std::size_t>(distance)]);
  }
}

util::Result<> skipStored(BitReader& in, std::size_t streamSize) {
  in.Refill();
  in.Consume(static_cast<unsigned>((8 - in.Position() % 8) % 8));
  const std::uint32_t length = in.Take(16);
  const std::uint32_t complement = in.Take(16);
  if ((length ^ 0xffffu) != complement) return malformed("stored block length check failed");
  const std::uint64_t next = in.Position() / 8 + length;
  if (next > streamSize) return malformed("stream ends inside a stored block");
  in.SeekByte(static_cast<std::size_t>(next));
  return {};
}

}  // namespace

util::Result<DeflateStreamBounds> FindDeflateStreamBounds(std::span<const std::uint8_t> stream) {
  BitReader in(stream);
  WalkTables tables;
  for (;;) {
    const std::uint64_t header = in.Position();
    in.Refill();
    const bool final = in.Take(1) == 1;
    switch (in.Take(2)) {
      case 0: TRY(skipStored(in, stream.size())); break;
      case 1:
        useFixedCodes(tables);
        TRY(skipCodes(in, tables));
        break;
      case 2:
        TRY(readDynamicCodes(in, tables));
        TRY(skipCodes(in, tables));
        break;
      default: return malformed("invalid block type");
    }
    if (in.PastEnd()) return malformed("stream ends inside a block");
    if (final) return DeflateStreamBounds{.lastBlockBit = header, .endBit = in.Position()};
  }
}

util::Result<std::size_t> UnfinishDeflateStream(std::span<std::uint8_t> buffer, std::size_t size) {
  TRY_ASSIGN(const DeflateStreamBounds bounds, FindDeflateStreamBounds(buffer.first(size)));
  if ((bounds.endBit + 7) / 8 != size) return malformed("bytes after the final block");
  if (buffer.size() < size + kUnfinishSlack) return malformed("no room to end the stream on a byte boundary");
  buffer[bounds.lastBlockBit / 8] &= static_cast<std::uint8_t>(~(1u << (bounds.lastBlockBit % 8)));
  const auto used = static_cast<unsigned>(bounds.endBit % 8);
  if (used == 0) return size;
  // An empty stored block: a 3-bit header of zeros, zeros up to the byte boundary, then LEN 0 and its
  // complement. The header needs a fresh byte when fewer than 3 bits are left in the last one.
  buffer[size - 1] &= static_cast<std::uint8_t>((1u << used) - 1);
  if (8 - used < 3) buffer[size++] = 0;
  for (const std::uint8_t byte : kEmptyStoredLengths) buffer[size++] = byte;
  return size;
}

}  // namespace vardoutil
