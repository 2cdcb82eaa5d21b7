// The gzip member around the DEFLATE stream.
#include "vardoutil/tgz/gzip_writer.h"

#include <algorithm>
#include <array>
#include <thread>

#include "vardoutil/deflate/chunk_engine.h"
#include "vardoutil/deflate/crc32_combine.h"

namespace vardoutil {
namespace {

// Flags 0 (no name, comment or extra field), mtime 0, extra flags 0, OS 255: the member says nothing
// about the machine or the moment it was made, so equal inputs give equal archives.
constexpr std::array<unsigned char, 10> kHeader{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 255};

// Enough to use a large machine; more would only raise the memory held by chunks in flight.
constexpr unsigned kMaxWorkers = 16;
// Larger chunks would hold too much memory in flight.
constexpr std::size_t kMaxChunkSize = 16 * 1024 * 1024;

ChunkEngineOptions engineOptions(GzipOptions options) {
  ChunkEngineOptions engine;
  engine.method = options.library == DeflateLibrary::kZlib ? ZlibDeflateMethod() : DefaultDeflateMethod();
  engine.chunkSize = std::clamp<std::size_t>(options.chunkSize == 0 ? engine.method.chunkSize : options.chunkSize,
                                             1, kMaxChunkSize);
  const unsigned workers = options.workers == 0 ? std::thread::hardware_concurrency() : options.workers;
  engine.workers = std::clamp(workers, 1u, kMaxWorkers);
  engine.startThread = std::move(options.startThread);
  return engine;
}

}  // namespace

GzipWriter::GzipWriter(util::ByteSink& out, GzipOptions options)
    : out_(out), engine_(MakeChunkEngine(out, engineOptions(std::move(options)))) {}

GzipWriter::GzipWriter(util::ByteSink& out, GzipOptions options, GzipPrefix prefix)
    : out_(out), engine_(MakeChunkEngine(out, engineOptions(std::move(options)))), headerWritten_(true),
      prefix_(prefix) {}

GzipWriter::~GzipWriter() = default;

util::Result<> GzipWriter::writeHeader() {
  if (headerWritten_) return {};
  headerWritten_ = true;
  return out_.Write({reinterpret_cast<const char*>(kHeader.data()), kHeader.size()});
}

util::Result<> GzipWriter::Write(std::string_view bytes) {
  if (!state_) return state_;
  if (closed_) return util::Fail("gzip: write after close");
  state_ = writeHeader();
  if (state_ && !bytes.empty()) state_ = engine_->Write(bytes);
  return state_;
}

util::Result<> GzipWriter::Close() {
  if (!state_ || closed_) return state_;
  closed_ = true;
  state_ = writeHeader();
  if (state_) state_ = engine_->Finish();
  if (!state_) return state_;
  std::array<char, 8> trailer{};
  const std::uint64_t length = prefix_.length + engine_->Length();
  const std::uint32_t crc = Crc32Combine(prefix_.crc, engine_->Crc(), engine_->Length());
  for (int i = 0; i < 4; ++i) {
    trailer[static_cast<std::size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xff);
    trailer[static_cast<std::size_t>(4 + i)] = static_cast<char>((length >> (8 * i)) & 0xff);
  }
  state_ = out_.Write({trailer.data(), trailer.size()});
  return state_;
}

}  // namespace vardoutil
