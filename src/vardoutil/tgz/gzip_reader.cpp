// Gzip decompression over zlib's raw inflate; member headers and trailers are read here, so that a stream of
// several members continues seamlessly and every failure has a precise message.
#include "vardoutil/tgz/gzip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>

#include "util/format.h"

namespace vardoutil {
namespace {

// Decompresses a chain of gzip members into one run of bytes. Open checks the first header and
// sets up zlib for raw DEFLATE; Read then inflates straight from the source's buffer into the
// caller's, keeping a running CRC and length in State. When a member's DEFLATE data ends, Read
// just marks it, and the next pass through its loop has finishMember check the trailer and either
// start the next member or record the end.
constexpr char kInvalidHeader[] = "invalid gzip header";

constexpr unsigned char kFlagHeaderCrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;
constexpr unsigned char kFlagReserved = 0xE0;

// The size is narrowed to uInt, so a span must not exceed UINT_MAX bytes; Read caps its output for
// this reason too.
std::uint32_t updateCrc(std::uint32_t crc, std::span<const char> bytes) {
  return static_cast<std::uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Goes from the last byte to the first: 0x34 0x12 gives 0x1234. The cast to unsigned char keeps
// bytes from 0x80 up from being sign-extended.
std::uint32_t littleEndian(std::span<const char> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// Reads bytes inside a unit that has begun, where any end of input is a cut.
util::Result<> readInside(Reader& source, std::span<char> buffer, std::uint32_t& crc) {
  if (auto read = ReadFull(source, buffer); !read) return util::Fail(kUnexpectedEndOfInput);
  crc = updateCrc(crc, buffer);
  return {};
}

util::Result<> skipZeroTerminated(Reader& source, std::uint32_t& crc) {
  std::array<char, 1> byte{};
  do {
    TRY(readInside(source, byte, crc));
  } while (byte[0] != '\0');
  return {};
}

util::Result<> readMemberHeader(Reader& source) {
  std::array<char, 10> fixed{};
  // Not readInside, so that a source with no bytes at all reports a plain end of input and not a
  // cut.
  TRY(ReadFull(source, fixed));
  if (fixed[0] != '\x1f' || fixed[1] != '\x8b' || fixed[2] != Z_DEFLATED) return util::Fail(kInvalidHeader);
  const auto flags = static_cast<unsigned char>(fixed[3]);
  if (flags & kFlagReserved) return util::Fail(kInvalidHeader);
  std::uint32_t crc = updateCrc(0, fixed);
  if (flags & kFlagExtra) {
    std::array<char, 2> length{};
    TRY(readInside(source, length, crc));
    std::array<char, 256> scratch{};
    // The extra field can have up to 65535 bytes and is dropped in pieces: 600 bytes go as 256,
    // 256 and 88. They still count towards the header CRC.
    for (std::uint32_t left = littleEndian(length); left > 0;) {
      const std::size_t part = std::min<std::size_t>(left, scratch.size());
      TRY(readInside(source, std::span(scratch).first(part), crc));
      left -= static_cast<std::uint32_t>(part);
    }
  }
  if (flags & kFlagName) TRY(skipZeroTerminated(source, crc));
  if (flags & kFlagComment) TRY(skipZeroTerminated(source, crc));
  if (flags & kFlagHeaderCrc) {
    std::array<char, 2> stored{};
    // The stored CRC does not cover itself, so its bytes must stay out of crc.
    std::uint32_t ignored = 0;
    TRY(readInside(source, stored, ignored));
    if (littleEndian(stored) != (crc & 0xFFFF)) return util::Fail(kInvalidHeader);
  }
  return {};
}

}  // namespace

// Kept on the heap because zlib's internal state points back to its z_stream, which must not move
// once initialised.
struct GzipReader::State {
  z_stream stream{};
  std::uint32_t crc = 0;
  // Wraps at 4 GiB, as the length in the trailer does.
  std::uint32_t length = 0;
  bool memberEnded = false;
  bool ended = false;

  ~State() { inflateEnd(&stream); }
};

GzipReader::GzipReader(BufferedReader& source, std::unique_ptr<State> state)
    : source_(source), state_(std::move(state)) {}

GzipReader::~GzipReader() = default;

util::Result<std::unique_ptr<GzipReader>> GzipReader::Open(BufferedReader& source) {
  TRY(readMemberHeader(source));
  auto state = std::make_unique<State>();
  // Negative window bits select raw DEFLATE, leaving header and trailer to this code.
  if (inflateInit2(&state->stream, -MAX_WBITS) != Z_OK) return util::Fail("gzip: out of memory");
  return std::unique_ptr<GzipReader>(new GzipReader(source, std::move(state)));
}

util::Result<> GzipReader::finishMember() {
  std::array<char, 8> trailer{};
  std::uint32_t ignored = 0;
  TRY(readInside(source_, trailer, ignored));
  const auto bytes = std::span<const char>(trailer);
  if (littleEndian(bytes.first(4)) != state_->crc || littleEndian(bytes.last(4)) != state_->length) {
    return util::Fail("invalid gzip checksum");
  }
  TRY_ASSIGN(const std::string_view next, source_.Fill());
  // Whatever follows a trailer has to be another member; other trailing bytes make the read fail.
  if (next.empty()) {
    state_->ended = true;
    return {};
  }
  TRY(readMemberHeader(source_));
  inflateReset(&state_->stream);
  state_->crc = 0;
  state_->length = 0;
  state_->memberEnded = false;
  return {};
}

util::Result<std::size_t> GzipReader::Read(std::span<char> buffer) {
  State& state = *state_;
  z_stream& stream = state.stream;
  const auto room = static_cast<uInt>(std::min<std::size_t>(buffer.size(), UINT_MAX));
  while (room > 0) {
    if (state.memberEnded) TRY(finishMember());
    if (state.ended) return 0;
    TRY_ASSIGN(const std::string_view input, source_.Fill());
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = room;
    const int status = inflate(&stream, Z_NO_FLUSH);
    // Discards just what inflate consumed, since the same buffer may already hold the trailer and
    // the next member.
    source_.Discard(input.size() - stream.avail_in);
    const std::size_t produced = room - stream.avail_out;
    state.crc = updateCrc(state.crc, buffer.first(produced));
    state.length += static_cast<std::uint32_t>(produced);
    if (status == Z_STREAM_END) {
      state.memberEnded = true;
    } else if (status == Z_MEM_ERROR) {
      return util::Fail("gzip: out of memory");
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      return util::Fail(util::Format("invalid gzip data: %s", stream.msg ? stream.msg : "corrupt stream"));
    }
    // Data is handed out before its trailer is checked, so a wrong checksum shows up on a later
    // Read.
    if (produced > 0) return produced;
    // Tested after inflate has run, because zlib may still hold output when the source is empty.
    if (!state.memberEnded && input.empty()) return util::Fail(kUnexpectedEndOfInput);
  }
  return 0;
}

}  // namespace vardoutil
