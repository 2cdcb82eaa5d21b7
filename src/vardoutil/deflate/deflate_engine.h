// A raw-DEFLATE stream writer: what the gzip writer wraps in its header and trailer.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/error.h"

namespace vardoutil {

class DeflateEngine {
 public:
  virtual ~DeflateEngine() = default;

  // Compressed bytes go to the engine's sink as they become ready.
  virtual util::Result<> Write(std::string_view bytes) = 0;
  // Ends the DEFLATE stream; after it, Crc and Length describe everything written.
  virtual util::Result<> Finish() = 0;

  std::uint32_t Crc() const { return crc_; }
  std::uint64_t Length() const { return length_; }

 protected:
  std::uint32_t crc_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace vardoutil
