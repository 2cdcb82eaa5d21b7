// The 4096-byte buffered reader with peek.
#include "vardoutil/tgz/buffered_reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace vardoutil {

// Bytes in buffer_ from begin_ up to end_ have been read but not consumed. Peek and Fill load them
// and return views into the buffer, which a later refill or move overwrites; Discard and Read
// consume them by advancing begin_.
util::Result<std::string_view> BufferedReader::Peek(std::size_t count) {
  assert(count <= kBufferSize);
  // Makes room behind the leftover: with begin_ 4000, end_ 4096 and count 512, the 96 bytes move
  // to the front and 4000 become free.
  if (end_ - begin_ < count && begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ - begin_ < count) {
    TRY_ASSIGN(const std::size_t got, source_.Read(std::span(buffer_).subspan(end_)));
    // Bytes gathered so far stay buffered, so Fill can still return them.
    if (got == 0) return util::Fail(kEndOfInput);
    end_ += got;
  }
  return std::string_view(buffer_.data() + begin_, count);
}

util::Result<std::string_view> BufferedReader::Fill() {
  if (begin_ == end_) {
    begin_ = end_ = 0;
    TRY_ASSIGN(end_, source_.Read(buffer_));
  }
  return std::string_view(buffer_.data() + begin_, end_ - begin_);
}

void BufferedReader::Discard(std::size_t count) {
  assert(count <= end_ - begin_);
  begin_ += count;
}

util::Result<std::size_t> BufferedReader::Read(std::span<char> buffer) {
  // Here 0 does not mean the end of the input.
  if (buffer.empty()) return 0;
  // A large read with nothing buffered goes straight to the source rather than through the buffer.
  if (begin_ == end_ && buffer.size() >= kBufferSize) return source_.Read(buffer);
  TRY_ASSIGN(const std::string_view available, Fill());
  const std::size_t count = std::min(buffer.size(), available.size());
  std::memcpy(buffer.data(), available.data(), count);
  begin_ += count;
  return count;
}

}  // namespace vardoutil
