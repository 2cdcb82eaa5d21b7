// A gzip compressor as a byte sink: one gzip member (flags 0, mtime 0, extra flags 0, OS 255) holding
// everything written, DEFLATE level 6, written into another sink.
//
// Usage:
//   TRY_ASSIGN(auto file, vardoutil::OsFile::Create("out.tgz"));
//   vardoutil::GzipWriter gzip(file);
//   TRY(gzip.Write(bytes));      // as often as needed
//   TRY(gzip.Close());           // rest of the data and the trailer
//   TRY(file.Close());
//
// The input is cut into chunks of a fixed size that worker threads compress side by side; their blocks
// form one DEFLATE stream. A chunk that DEFLATE cannot shrink is stored as it is. The output depends
// only on the input and the library, never on the number of workers. At most a fixed number of chunks
// is in flight whatever the input size. Write and Close belong to one thread; the output sink is only
// ever written from that thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "util/byte_sink.h"
#include "util/error.h"
#include "vardoutil/deflate/chunk_engine.h"

namespace vardoutil {

enum class DeflateLibrary {
  kDefault,  // libdeflate
  kZlib,     // zlib's bytes, which the sample archives have always had
};

struct GzipOptions {
  // Compression threads; 0 means one per hardware thread. With 1, or when no thread can be started,
  // the caller's thread compresses.
  unsigned workers = 0;
  // Input bytes per chunk; 0 takes the library's own size.
  std::size_t chunkSize = 0;
  DeflateLibrary library = DeflateLibrary::kDefault;
  // Empty means std::thread; tests put in one that fails.
  ThreadStarter startThread{};
};

// What a gzip member holds before a writer takes it over: its header, then DEFLATE blocks, none final and
// the last ending on a byte boundary, for the first length bytes of the data, whose CRC-32 is crc.
struct GzipPrefix {
  std::uint32_t crc = 0;
  std::uint64_t length = 0;
};

class GzipWriter final : public util::ByteSink {
 public:
  explicit GzipWriter(util::ByteSink& out, GzipOptions options = {});
  // Goes on with a member whose beginning out has already received; the trailer covers prefix and all.
  GzipWriter(util::ByteSink& out, GzipOptions options, GzipPrefix prefix);
  ~GzipWriter() override;
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  util::Result<> Write(std::string_view bytes) override;

  // Compresses what is left and writes the trailer; the underlying sink is not closed. Once a write to
  // the sink has failed, Close returns that failure and writes nothing more.
  util::Result<> Close();

 private:
  util::Result<> writeHeader();

  util::ByteSink& out_;
  std::unique_ptr<DeflateEngine> engine_;
  util::Result<> state_;
  bool headerWritten_ = false;
  bool closed_ = false;
  GzipPrefix prefix_{};
};

}  // namespace vardoutil
