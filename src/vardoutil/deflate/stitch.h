// Joining complete raw DEFLATE streams into one: each stream but the last loses its final-block mark and
// is padded to a byte boundary, so that the next stream's first block can follow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "util/error.h"

namespace vardoutil {

// Positions in bits from the first bit of a stream (bits are counted from the low end of each byte).
struct DeflateStreamBounds {
  std::uint64_t lastBlockBit = 0;  // the header of the block marked final
  std::uint64_t endBit = 0;        // just after that block's last code
};

// Walks the stream's blocks, decoding their codes without producing output (a compressor that writes
// only whole streams does not say where its blocks lie). Fails on a stream that is malformed or that
// ends before its final block does.
util::Result<DeflateStreamBounds> FindDeflateStreamBounds(std::span<const std::uint8_t> stream);

// The most bytes UnfinishDeflateStream adds.
inline constexpr std::size_t kUnfinishSlack = 5;

// Rewrites the first size bytes of buffer, one complete stream, into the start of a longer one: the
// final bit cleared and, unless the stream ends on a byte boundary, an empty stored block appended.
// Returns the new size, at most size + kUnfinishSlack, which buffer must be able to hold.
util::Result<std::size_t> UnfinishDeflateStream(std::span<std::uint8_t> buffer, std::size_t size);

}  // namespace vardoutil
