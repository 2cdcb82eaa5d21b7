// Lowercase hexadecimal rendering of digests.
#pragma once

#include <cstddef>
#include <string>

namespace vardopkg::compress {

// The high four bits come first: the byte 0x3f is written as "3f", and a zero byte keeps both
// digits, "00".
inline std::string HexLower(const unsigned char* bytes, std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0f];
  }
  return out;
}

}  // namespace vardopkg::compress
