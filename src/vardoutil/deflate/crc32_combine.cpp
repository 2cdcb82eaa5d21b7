// Combining CRC-32s: appending n zero bytes to a piece multiplies its CRC register by x^(8n) modulo the
// CRC polynomial, so the joined CRC is first times x^(8n), plus second, in GF(2) polynomial arithmetic.
#include "vardoutil/deflate/crc32_combine.h"

namespace vardoutil {
namespace {

// The CRC-32 polynomial, bit-reversed: bit 31 holds the coefficient of x^0.
constexpr std::uint32_t kPolynomial = 0xedb88320;
constexpr std::uint32_t kOne = std::uint32_t{1} << 31;  // x^0
constexpr std::uint32_t kXToThe8 = kOne >> 8;

// a times b modulo the polynomial, both bit-reversed.
std::uint32_t multiplyModulo(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = kOne; bit != 0; bit >>= 1) {
    if ((a & bit) != 0) product ^= b;
    b = (b & 1) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return product;
}

// x^(8 * bytes) modulo the polynomial, by squaring.
std::uint32_t shiftByBytes(std::uint64_t bytes) {
  std::uint32_t result = kOne;
  for (std::uint32_t power = kXToThe8; bytes != 0; bytes >>= 1) {
    if ((bytes & 1) != 0) result = multiplyModulo(power, result);
    power = multiplyModulo(power, power);
  }
  return result;
}

}  // namespace

std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
  return multiplyModulo(shiftByBytes(secondLength), first) ^ second;
}

}  // namespace vardoutil
