// The gzip member around the DEFLATE data, and the sequential engine.
#include "vardoutil/gzip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "util/format.h"
#include "vardoutil/deflate_engine.h"

namespace vardoutil {
namespace {

// Flags 0 (no name, comment or extra field), mtime 0, extra flags 0, OS 255: the member says nothing
// about the machine or the moment it was made, so equal inputs give equal archives.
constexpr std::array<unsigned char, 10> kHeader{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 255};

// The engine for one worker: a single continuous DEFLATE stream compressed on the caller's thread.
// Write also keeps the checksum and length of the uncompressed bytes, which GzipWriter::Close
// reads for the trailer after Finish.
class SerialDeflate final : public GzipWriter::Engine {
 public:
  explicit SerialDeflate(ByteSink& out) : out_(out), buffer_(64 * 1024) {
    // Negative window bits ask zlib for raw DEFLATE with no wrapper, because GzipWriter writes the
    // header and trailer itself. A constructor cannot return the failure, so run reports it.
    initResult_ = deflateInit2(&stream_, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  }
  ~SerialDeflate() override {
    if (initResult_ == Z_OK) deflateEnd(&stream_);
  }

  util::Result<> Write(std::string_view bytes) override {
    crc_ = static_cast<std::uint32_t>(
        crc32_z(crc_, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    length_ += bytes.size();
    return run(bytes, Z_NO_FLUSH);
  }

  util::Result<> Finish() override { return run({}, Z_FINISH); }

 private:
  util::Result<> run(std::string_view bytes, int flush) {
    if (initResult_ != Z_OK) return util::Fail(util::Format("deflate: initialisation failed (%d)", initResult_));
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    // Fed in pieces that fit uInt whatever the size of bytes.
    std::size_t left = bytes.size();
    for (;;) {
      // With 2.5 GiB of input the pieces are 1 GiB, 1 GiB and 0.5 GiB.
      const auto chunk = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
      stream_.avail_in = chunk;
      left -= chunk;
      // Only the last piece carries the caller's flush; Z_FINISH on an earlier one would end the
      // stream with input still to come.
      const int lastFlush = left == 0 ? flush : Z_NO_FLUSH;
      int status;
      do {
        stream_.next_out = buffer_.data();
        stream_.avail_out = static_cast<uInt>(buffer_.size());
        status = deflate(&stream_, lastFlush);
        // Z_BUF_ERROR is not a failure here. When output exactly fills the buffer, the loop calls
        // deflate once more, and with nothing left to do it returns that code and produces
        // nothing, which ends the loop.
        if (status == Z_STREAM_ERROR) return util::Fail("deflate: stream error");
        const std::size_t produced = buffer_.size() - stream_.avail_out;
        if (produced > 0) {
          TRY(out_.Write({reinterpret_cast<const char*>(buffer_.data()), produced}));
        }
      } while (stream_.avail_out == 0 || (lastFlush == Z_FINISH && status != Z_STREAM_END));
      // Tested after the work, not before, so that Finish, which passes no bytes, still drives
      // deflate to the end of the stream.
      if (left == 0) return {};
    }
  }

  ByteSink& out_;
  // Zeroed because deflateInit2 reads the allocator fields, where null selects zlib's own.
  z_stream stream_{};
  int initResult_ = Z_OK;
  std::vector<Bytef> buffer_;
};

}  // namespace

std::unique_ptr<GzipWriter::Engine> MakeSerialDeflate(ByteSink& out) { return std::make_unique<SerialDeflate>(out); }

GzipWriter::GzipWriter(ByteSink& out, GzipOptions options) : out_(out) {
  unsigned workers = options.workers;
  // hardware_concurrency may return 0 when the count is unknown; that becomes one worker.
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  // Enough to use a large machine; more would only raise the memory held by blocks in flight.
  workers = std::min(workers, 32u);
  const std::size_t blockSize = std::max(options.blockSize, std::size_t{1});
  engine_ = workers == 1 ? MakeSerialDeflate(out) : MakeParallelDeflate(out, workers, blockSize);
}

GzipWriter::~GzipWriter() = default;

util::Result<> GzipWriter::writeHeader() {
  if (headerWritten_) return {};
  // Set before the write, so a header that failed is not tried again; the callers keep the failure
  // in state_.
  headerWritten_ = true;
  return out_.Write({reinterpret_cast<const char*>(kHeader.data()), kHeader.size()});
}

util::Result<> GzipWriter::Write(std::string_view bytes) {
  if (!state_) return state_;
  // Not stored in state_, so a late Write leaves the outcome of Close as it was.
  if (closed_) return util::Fail("gzip: write after close");
  state_ = writeHeader();
  // An empty write still puts the header out but does not reach the engine.
  if (state_ && !bytes.empty()) state_ = engine_->Write(bytes);
  return state_;
}

util::Result<> GzipWriter::Close() {
  // A repeated Close returns the first one's outcome and writes no second trailer.
  if (!state_ || closed_) return state_;
  closed_ = true;
  state_ = writeHeader();
  if (state_) state_ = engine_->Finish();
  if (!state_) return state_;
  std::array<char, 8> trailer{};
  const std::uint64_t length = engine_->Length();
  for (int i = 0; i < 4; ++i) {
    // Both numbers go out lowest byte first: a checksum of 0x12345678 is written as 78 56 34 12.
    // Only the low 32 bits of the length are kept, so 5 GiB is recorded as 1 GiB.
    trailer[static_cast<std::size_t>(i)] = static_cast<char>((engine_->Crc() >> (8 * i)) & 0xff);
    trailer[static_cast<std::size_t>(4 + i)] = static_cast<char>((length >> (8 * i)) & 0xff);
  }
  state_ = out_.Write({trailer.data(), trailer.size()});
  return state_;
}

}  // namespace vardoutil
