// A reader with a 4096-byte buffer that lets callers look at bytes before consuming them.
#pragma once

#include <array>
#include <string_view>

#include "vardoutil/tgz/reader.h"

namespace vardoutil {

class BufferedReader final : public Reader {
 public:
  static constexpr std::size_t kBufferSize = 4096;

  explicit BufferedReader(Reader& source) : source_(source) {}
  BufferedReader(const BufferedReader&) = delete;
  BufferedReader& operator=(const BufferedReader&) = delete;

  // The next count bytes (count <= kBufferSize), not consumed. Fails with kEndOfInput when the input ends
  // before count bytes, or with the source's error.
  util::Result<std::string_view> Peek(std::size_t count);

  // The bytes buffered now, reading from the source once when none are; empty at the end of the input.
  util::Result<std::string_view> Fill();

  // Consumes count bytes of those that Peek or Fill returned.
  void Discard(std::size_t count);

  util::Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  Reader& source_;
  std::array<char, kBufferSize> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace vardoutil
