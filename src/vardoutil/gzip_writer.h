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
// With more than one worker the input is cut into blocks compressed side by side, each primed with the
// 32 KiB before it, so the result stays one member whose size is close to a sequential compressor's.
// At most a fixed number of blocks is in flight whatever the input size. Write and Close belong to one
// thread; the output sink is only ever written from that thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "util/error.h"
#include "vardoutil/byte_sink.h"

namespace vardoutil {

struct GzipOptions {
  // Compression threads; 0 means one per hardware thread, 1 compresses on the caller's thread as one
  // continuous stream.
  unsigned workers = 0;
  std::size_t blockSize = 128 * 1024;
};

class GzipWriter final : public ByteSink {
 public:
  explicit GzipWriter(ByteSink& out, GzipOptions options = {});
  ~GzipWriter() override;
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  util::Result<> Write(std::string_view bytes) override;

  // Compresses what is left and writes the trailer; the underlying sink is not closed. Once a write to
  // the sink has failed, Close returns that failure and writes nothing more.
  util::Result<> Close();

  class Engine;

 private:
  util::Result<> writeHeader();

  ByteSink& out_;
  std::unique_ptr<Engine> engine_;
  util::Result<> state_;
  bool headerWritten_ = false;
  bool closed_ = false;
};

}  // namespace vardoutil
