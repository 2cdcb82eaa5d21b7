// Whole-buffer reads and skips over any reader.
#include "vardoutil/tgz/reader.h"

#include <algorithm>
#include <array>

namespace vardoutil {

util::Result<> ReadFull(Reader& reader, std::span<char> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    TRY_ASSIGN(const std::size_t got, reader.Read(buffer.subspan(filled)));
    // With filled still 0 the input ended on a unit's boundary, which TarReader::readEntry can
    // take as the archive's normal end; any later end is a cut. An empty buffer succeeds without
    // reading.
    if (got == 0) return util::Fail(filled == 0 ? kEndOfInput : kUnexpectedEndOfInput);
    filled += got;
  }
  return {};
}

util::Result<> Skip(Reader& reader, std::size_t count) {
  std::array<char, 4096> scratch;
  while (count > 0) {
    // Never 0 inside the loop, so a Read that returns 0 can only mean the end of the input.
    const std::size_t want = std::min(count, scratch.size());
    TRY_ASSIGN(const std::size_t got, reader.Read(std::span(scratch).first(want)));
    if (got == 0) return util::Fail(kUnexpectedEndOfInput);
    count -= got;
  }
  return {};
}

}  // namespace vardoutil
