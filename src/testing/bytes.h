// Bytes for the compression tests: generated inputs of each kind a compressor meets, comparing large byte
// strings, and an independent raw-DEFLATE reader.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace test_support {

// Equality reported by size and first difference instead of a diff of megabytes.
::testing::AssertionResult SameBytes(std::string_view got, std::string_view want);

// Bytes that no compressor can shrink, the same for the same seed on every host.
std::string RandomBytes(std::size_t size, unsigned seed);

// Lines of words and numbers that compress well but not trivially; seed shifts the numbers.
std::string LineText(std::size_t size, int seed = 0);

// pattern repeated up to size bytes.
std::string Repeated(std::string_view pattern, std::size_t size);

// What zlib reads from a raw DEFLATE stream.
struct Inflated {
  std::string data;
  bool complete = false;              // the final block ended exactly at the end of the stream
  std::uint64_t lastBlockBit = 0;     // bit offset of the last block's header
};
Inflated InflateRaw(std::span<const std::uint8_t> stream);

}  // namespace test_support
