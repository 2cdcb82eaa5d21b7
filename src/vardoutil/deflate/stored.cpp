// Stored blocks and the judgement that sends a chunk to them.
#include "vardoutil/deflate/stored.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numbers>

#include "vardoutil/deflate/chunk_deflater.h"

namespace vardoutil {
namespace {

constexpr std::size_t kMaxStoredBlock = 65535;
constexpr std::size_t kStoredHeader = 5;
// Smaller input is compressed whatever it holds: a histogram of a few thousand bytes is too noisy to
// call flat, and the work saved would be small anyway.
constexpr std::size_t kSmallestJudged = 4096;
constexpr std::size_t kSampleLine = 64;
// Repeats shorter than this happen by chance in random data and gain DEFLATE nothing.
constexpr std::size_t kMinRepeat = 8;
constexpr std::size_t kRememberStride = 32;
constexpr std::size_t kLookupStride = 33;
// DEFLATE's window holds 1024 remembered positions; a table four times that size keeps most of them.
constexpr unsigned kHashBits = 12;

// Near a flat histogram, the bits that the best code for single bytes saves are about
// chi² / (2 ln 2 · expected count); flat enough when that is under 1/1024 of the input. Every other line
// of kSampleLine bytes is counted, which halves the cost; what skews a histogram (text, numbers, padding)
// spans lines. Plain arithmetic on integers and doubles only, so that every machine decides alike.
bool histogramIsFlat(std::string_view input) {
  std::array<std::array<std::uint32_t, 256>, 4> counts{};
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  std::size_t counted = 0;
  for (std::size_t line = 0; line < input.size(); line += 2 * kSampleLine) {
    const std::size_t end = std::min(line + kSampleLine, input.size());
    std::size_t i = line;
    // Four tables, so that runs of one byte value do not wait on the same counter.
    for (; i + 4 <= end; i += 4) {
      ++counts[0][bytes[i]];
      ++counts[1][bytes[i + 1]];
      ++counts[2][bytes[i + 2]];
      ++counts[3][bytes[i + 3]];
    }
    for (; i < end; ++i) ++counts[0][bytes[i]];
    counted += end - line;
  }
  const auto size = static_cast<double>(counted);
  const double expected = size / 256;
  double chiSquare = 0;
  for (std::size_t value = 0; value < 256; ++value) {
    const double deviation =
        static_cast<double>(counts[0][value] + counts[1][value] + counts[2][value] + counts[3][value]) - expected;
    chiSquare += deviation * deviation;
  }
  return chiSquare * 16384 < std::numbers::ln2 * size * size;
}

std::uint64_t load64(std::string_view input, std::size_t at) {
  std::uint64_t word;
  std::memcpy(&word, input.data() + at, sizeof word);
  return word;
}

std::size_t hashOf(std::uint64_t word) { return (word * 0x9e3779b97f4a7c15u) >> (64 - kHashBits); }

std::size_t roundUp(std::size_t at, std::size_t stride) { return (at + stride - 1) / stride * stride; }

// The bytes covered by repeats within DEFLATE's window, counted until enough is found. Looking up
// every position would cost more than the copy the judgement saves, so positions are remembered every
// kRememberStride bytes and looked up every kLookupStride bytes, each lookup after everything remembered
// before it. The strides share no factor, so for any distance some lookup in every kRememberStride ·
// kLookupStride bytes lands exactly that far after a remembered position: a repeat that long plus
// kMinRepeat is always met, a run of one byte value or a periodic run as well as a copied block. From
// there it is followed both ways to its ends. One table entry per hash holds the low 16 bits of the
// last position remembered; a candidate that comes out wrong is caught by comparing the bytes.
std::size_t repeatedBytes(std::string_view input, std::size_t enough) {
  std::array<std::uint16_t, std::size_t{1} << kHashBits> lastSeen{};
  std::size_t covered = 0;
  std::size_t coveredEnd = 0;
  std::size_t nextRemembered = 0;
  for (std::size_t at = 0; at + kMinRepeat <= input.size(); at += kLookupStride) {
    for (; nextRemembered < at; nextRemembered += kRememberStride) {
      lastSeen[hashOf(load64(input, nextRemembered))] = static_cast<std::uint16_t>(nextRemembered);
    }
    const std::uint64_t key = load64(input, at);
    const std::size_t distance = static_cast<std::uint16_t>(at - lastSeen[hashOf(key)]);
    if (distance - 1 >= std::min(at, kDeflateWindow) || load64(input, at - distance) != key) continue;
    std::size_t begin = at;
    while (begin > coveredEnd && begin > distance && input[begin - 1] == input[begin - 1 - distance]) --begin;
    std::size_t end = at + kMinRepeat;
    while (end < input.size() && input[end] == input[end - distance]) ++end;
    covered += end - begin;
    if (covered >= enough) return covered;
    coveredEnd = end;
    at = roundUp(end, kLookupStride) - kLookupStride;
    nextRemembered = roundUp(end, kRememberStride);
  }
  return covered;
}

}  // namespace

std::size_t StoredSize(std::size_t inputSize) {
  const std::size_t blocks = std::max<std::size_t>(1, (inputSize + kMaxStoredBlock - 1) / kMaxStoredBlock);
  return inputSize + blocks * kStoredHeader;
}

std::size_t WriteStoredBlocks(std::string_view input, bool last, std::span<std::uint8_t> out) {
  std::size_t at = 0;
  do {
    const std::size_t length = std::min(input.size(), kMaxStoredBlock);
    const std::size_t complement = ~length & 0xffff;
    out[at++] = last && length == input.size() ? 1 : 0;
    out[at++] = static_cast<std::uint8_t>(length & 0xff);
    out[at++] = static_cast<std::uint8_t>(length >> 8);
    out[at++] = static_cast<std::uint8_t>(complement & 0xff);
    out[at++] = static_cast<std::uint8_t>(complement >> 8);
    std::memcpy(out.data() + at, input.data(), length);
    at += length;
    input.remove_prefix(length);
  } while (!input.empty());
  return at;
}

bool LooksIncompressible(std::string_view input) {
  if (input.size() < kSmallestJudged) return input.empty();
  const std::size_t enough = input.size() / 1024;
  return histogramIsFlat(input) && repeatedBytes(input, enough) < enough;
}

}  // namespace vardoutil
