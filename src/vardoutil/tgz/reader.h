// The byte-reader interface beneath the archive readers, and the end-of-input errors they share.
//
// Unpacking an archive held in memory (a built-in sample, say):
//   vardoutil::MemoryReader memory(bytes);
//   vardoutil::BufferedReader buffered(memory);
//   TRY_ASSIGN(auto gzip, vardoutil::GzipReader::Open(buffered));
//   vardoutil::TarReader tar(*gzip);
//   TRY(vardoutil::ExtractTarGzByReader(tar, destination));
#pragma once

#include <cstddef>
#include <span>

#include "util/error.h"

namespace vardoutil {

// Input that ended where more was expected: "EOF" before the first byte of a unit, "unexpected EOF" inside one.
inline constexpr char kEndOfInput[] = "EOF";
inline constexpr char kUnexpectedEndOfInput[] = "unexpected EOF";

class Reader {
 public:
  virtual ~Reader() = default;

  // Reads up to buffer.size() bytes (at least one unless the input has ended) and returns how many were read;
  // 0 for a non-empty buffer means the input has ended.
  virtual util::Result<std::size_t> Read(std::span<char> buffer) = 0;
};

// Fills buffer completely. Ending before the first byte fails with kEndOfInput, ending later with
// kUnexpectedEndOfInput.
util::Result<> ReadFull(Reader& reader, std::span<char> buffer);

// Reads and drops count bytes; ending early fails with kUnexpectedEndOfInput.
util::Result<> Skip(Reader& reader, std::size_t count);

}  // namespace vardoutil
