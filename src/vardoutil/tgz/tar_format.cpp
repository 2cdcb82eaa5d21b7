// Numeric fields and checksums of tar header blocks.
#include "vardoutil/tgz/tar_format.h"

#include <cstring>

namespace vardoutil::tar {
namespace {

// Both sums over one block. They are equal when every byte is below 0x80 and differ by 256 for
// each byte that is not: 0xFF adds 255 to one and -1 to the other.
struct Sums {
  std::int64_t unsignedSum = 0;
  std::int64_t signedSum = 0;
};

Sums checksums(const UstarHeader& header) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&header);
  const std::size_t begin = offsetof(UstarHeader, checksum);
  const std::size_t end = begin + sizeof(header.checksum);
  Sums sums;
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    const bool inChecksum = i >= begin && i < end;
    // Spaces stand in for the field's own bytes, so the sum is the same before Finalize fills the
    // field and after.
    const unsigned char byte = inChecksum ? ' ' : bytes[i];
    sums.unsignedSum += byte;
    sums.signedSum += static_cast<signed char>(byte);
  }
  return sums;
}

}  // namespace

bool PutOctal(char* field, std::size_t width, std::uint64_t value) {
  const std::size_t digits = width - 1;
  // Each digit holds three bits: a 12-byte field has 11 digits, 33 bits, and so ends at 8 GiB - 1.
  // From 22 digits on any 64-bit value fits, and the shift by 66 would be undefined. On false the
  // field is left untouched. The width must be at least 1.
  if (digits < 22 && value >> (3 * digits) != 0) return false;
  for (std::size_t i = digits; i-- > 0;) {
    field[i] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  }
  field[digits] = '\0';
  return true;
}

std::optional<std::int64_t> ParseNumber(const char* field, std::size_t width) {
  const auto first = static_cast<unsigned char>(field[0]);
  if (first & 0x80) {
    // Base-256: big-endian two's complement with the marker bit cleared from the first byte.
    const bool negative = first & 0x40;
    // Starting from all ones extends the sign when the field is narrower than eight bytes.
    std::uint64_t value = negative ? ~std::uint64_t{0} : 0;
    for (std::size_t i = 0; i < width; ++i) {
      auto byte = static_cast<unsigned char>(field[i]);
      if (i == 0) byte = static_cast<unsigned char>(negative ? byte | 0x80 : byte & 0x7F);
      // Only the last eight bytes fit the result, so those before them, the first four of a
      // 12-byte field, must be pure sign fill.
      if (i + 8 < width && byte != (negative ? 0xFF : 0x00)) return std::nullopt;
      value = (value << 8) | byte;
    }
    return static_cast<std::int64_t>(value);
  }
  std::size_t i = 0;
  while (i < width && (field[i] == ' ' || field[i] == '\0')) ++i;
  std::uint64_t value = 0;
  bool any = false;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    // Below 2^60 another digit gives at most 2^63 - 1, which still fits the signed result.
    if (value >> 60) return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
    any = true;
  }
  // After the digits only padding may follow: "644 " is accepted, "648" is not.
  for (; i < width; ++i) {
    if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
  }
  // A field of nothing but spaces and NULs reads as 0, not as an error.
  if (!any) return 0;
  return static_cast<std::int64_t>(value);
}

// A name that fills its field has no NUL and is returned at full width. The view points into the
// field, so the block must outlive it.
std::string_view FieldText(const char* field, std::size_t width) {
  const void* nul = std::memchr(field, '\0', width);
  return {field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width};
}

void PutBase256(char* field, std::size_t width, std::uint64_t value) {
  for (std::size_t i = width; i-- > 0; value >>= 8) field[i] = static_cast<char>(value & 0xFF);
  // In a 12-byte field the value takes the last eight bytes and leaves the first free for the
  // marker: 8 GiB is 0x80, six zero bytes, 0x02, four zero bytes.
  field[0] = static_cast<char>(static_cast<unsigned char>(field[0]) | 0x80);
}

void Finalize(UstarHeader& header) {
  // Six octal digits, a NUL and a space: the layout every reader accepts.
  PutOctal(header.checksum, 7, static_cast<std::uint64_t>(checksums(header).unsignedSum));
  header.checksum[7] = ' ';
}

bool ChecksumMatches(const UstarHeader& header) {
  const auto stored = ParseNumber(header.checksum, sizeof(header.checksum));
  if (!stored) return false;
  const Sums sums = checksums(header);
  return *stored == sums.unsignedSum || *stored == sums.signedSum;
}

}  // namespace vardoutil::tar
