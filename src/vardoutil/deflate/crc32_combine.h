// The CRC-32 of two pieces of data joined, from the CRC-32s of the pieces and the second one's length.
#pragma once

#include <cstdint>

namespace vardoutil {

// The CRC-32 (the gzip trailer's) of a piece whose CRC-32 is first followed by one of secondLength bytes whose
// CRC-32 is second. The length is 64 bits on every host: zlib's own combine takes it as a long, which is 32 bits
// on Windows and cannot name a piece of 2 GiB or more.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength);

}  // namespace vardoutil
