// The raw-DEFLATE engines behind GzipWriter: one continuous stream, or blocks compressed in parallel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "util/error.h"
#include "vardoutil/byte_sink.h"
#include "vardoutil/gzip_writer.h"

namespace vardoutil {

inline constexpr int kDeflateLevel = 6;
// DEFLATE's window: the most a block can refer back, so the most a block's dictionary needs.
inline constexpr std::size_t kDeflateWindow = 32 * 1024;

class GzipWriter::Engine {
 public:
  virtual ~Engine() = default;

  // Compressed bytes go to the engine's sink as they become ready.
  virtual util::Result<> Write(std::string_view bytes) = 0;
  // Ends the DEFLATE stream; after it, Crc and Length describe everything written.
  virtual util::Result<> Finish() = 0;

  std::uint32_t Crc() const { return crc_; }
  std::uint64_t Length() const { return length_; }

 protected:
  std::uint32_t crc_ = 0;
  std::uint64_t length_ = 0;
};

std::unique_ptr<GzipWriter::Engine> MakeSerialDeflate(ByteSink& out);
std::unique_ptr<GzipWriter::Engine> MakeParallelDeflate(ByteSink& out, unsigned workers, std::size_t blockSize);

}  // namespace vardoutil
