// A reader over bytes already in memory; the bytes must outlive the reader.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "vardoutil/tgz/reader.h"

namespace vardoutil {

class MemoryReader final : public Reader {
 public:
  explicit MemoryReader(std::string_view bytes) : bytes_(bytes) {}
  explicit MemoryReader(std::span<const unsigned char> bytes)
      : bytes_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}

  util::Result<std::size_t> Read(std::span<char> buffer) override {
    const std::size_t count = std::min(buffer.size(), bytes_.size());
    if (count != 0) std::memcpy(buffer.data(), bytes_.data(), count);
    bytes_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view bytes_;
};

}  // namespace vardoutil
