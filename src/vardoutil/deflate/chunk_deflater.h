// A deflater per library that compresses one chunk of the input into DEFLATE blocks that the chunk engine
// strings together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "util/error.h"

namespace vardoutil {

inline constexpr int kDeflateLevel = 6;
// DEFLATE's window: the most a match can refer back, so the most a chunk's history needs.
inline constexpr std::size_t kDeflateWindow = 32 * 1024;

// Compresses chunks into DEFLATE blocks that start on a byte boundary and end on one, the last block
// final only for the last chunk, so that the chunks' blocks written in order form one stream. One
// deflater per thread.
class ChunkDeflater {
 public:
  virtual ~ChunkDeflater() = default;

  virtual std::uint32_t Crc32(std::string_view input) const = 0;

  // Writes the blocks for input into out and returns their size, or 0 when they do not fit (the
  // chunk is then stored). history holds up to kDeflateWindow bytes that precede input, for a
  // deflater that primes its window with them.
  virtual util::Result<std::size_t> Deflate(std::string_view history, std::string_view input, bool last,
                                            std::span<std::uint8_t> out) = 0;
};

struct DeflateMethod {
  std::size_t chunkSize = 0;
  bool usesHistory = false;
  std::function<std::unique_ptr<ChunkDeflater>()> makeDeflater;
};

DeflateMethod ZlibDeflateMethod();
// libdeflate, the fastest; the same bytes on every platform, since every build links the same version.
DeflateMethod DefaultDeflateMethod();

}  // namespace vardoutil
