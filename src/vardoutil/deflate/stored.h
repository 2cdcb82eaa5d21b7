// Chunks that DEFLATE cannot shrink: told apart cheaply and written as stored blocks, which costs about
// a copy where a compressor would search every position for matches and find none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vardoutil {

// The size of input written as stored blocks: 5 header bytes per block of at most 65535 bytes, and one
// block for empty input.
std::size_t StoredSize(std::size_t inputSize);

// Writes input as byte-aligned stored blocks, the last of them final when last. out holds at least
// StoredSize(input.size()) bytes; returns that size.
std::size_t WriteStoredBlocks(std::string_view input, bool last, std::span<std::uint8_t> out);

// Whether compressing input would gain next to nothing (about 0.1 % or less): its byte histogram is
// nearly flat, so no code for single bytes can shrink it, and it holds next to no repeats within
// DEFLATE's window, so matches cannot either. Every repeat of about a thousand bytes or more is found,
// wherever it lies and however far back its earlier copy, so random data that repeats itself is still
// compressed.
bool LooksIncompressible(std::string_view input);

}  // namespace vardoutil
