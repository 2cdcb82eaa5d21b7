// Stored blocks and the judgement that sends a chunk to them.
#include "vardoutil/deflate_stored.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numbers>

#include "vardoutil/deflate_engine.h"

namespace vardoutil {
namespace {

constexpr std::size_t kMaxStoredBlock = 65535;
constexpr std::size_t kStoredHeader = 5;
// Smaller input is compressed whatever it holds: a histogram of a few thousand bytes is too noisy to
// call flat, and the work saved would be small anyway.
constexpr std::size_t kSmallestJudged = 4096;
// Repeats shorter than this happen by chance in random data and gain DEFLATE nothing.
constexpr std::size_t kMinRepeat = 8;
constexpr std::size_t kMaxMatch = 258;
constexpr unsigned kHashBits = 14;
constexpr std::size_t kProbeStride = 4;

std::uint32_t load32(std::string_view input, std::size_t at) {
  std::uint32_t word;
  std::memcpy(&word, input.data() + at, sizeof word);
  return word;
}

// Near a flat histogram, the bits that the best code for single bytes saves are about
// chi² / (2 ln 2 · expected count); flat enough when that is under 1/1024 of the input. Plain arithmetic
// on integers and doubles only, so that every machine decides alike.
bool histogramIsFlat(std::string_view input) {
  std::array<std::array<std::uint32_t, 256>, 4> counts{};
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  std::size_t i = 0;
  // Four tables, so that runs of one byte value do not wait on the same counter.
  for (; i + 4 <= input.size(); i += 4) {
    ++counts[0][bytes[i]];
    ++counts[1][bytes[i + 1]];
    ++counts[2][bytes[i + 2]];
    ++counts[3][bytes[i + 3]];
  }
  for (; i < input.size(); ++i) ++counts[0][bytes[i]];
  const auto size = static_cast<double>(input.size());
  const double expected = size / 256;
  double chiSquare = 0;
  for (std::size_t value = 0; value < 256; ++value) {
    const double deviation =
        static_cast<double>(counts[0][value] + counts[1][value] + counts[2][value] + counts[3][value]) - expected;
    chiSquare += deviation * deviation;
  }
  return chiSquare * 16384 < std::numbers::ln2 * size * size;
}

std::size_t matchLength(std::string_view input, std::size_t earlier, std::size_t at) {
  const std::size_t limit = std::min(kMaxMatch, input.size() - at);
  std::size_t length = 0;
  while (length < limit && input[earlier + length] == input[at + length]) ++length;
  return length;
}

std::uint32_t hashOf(std::uint32_t word) { return (word * 2654435761u) >> (32 - kHashBits); }

// The bytes covered by repeats within DEFLATE's window, counted until enough is found. One table
// entry per hash of four bytes holds the last position seen (its low 16 bits: a candidate that comes
// out wrong is caught by comparing the bytes). Every position is remembered but only every
// kProbeStride-th is looked up, which keeps the judgement well ahead of the copy it saves: a repeat of
// kMinRepeat + kProbeStride - 1 bytes or more always has a probe inside it with kMinRepeat still to go.
std::size_t repeatedBytes(std::string_view input, std::size_t enough) {
  std::array<std::uint16_t, std::size_t{1} << kHashBits> lastSeen{};
  std::size_t covered = 0;
  for (std::size_t at = 0; at + kMinRepeat <= input.size();) {
    const std::uint32_t word = load32(input, at);
    const std::size_t earlier = at - static_cast<std::uint16_t>(at - lastSeen[hashOf(word)]);
    if (earlier < at && at - earlier <= kDeflateWindow && load32(input, earlier) == word) {
      const std::size_t length = matchLength(input, earlier, at);
      if (length >= kMinRepeat) {
        covered += length;
        if (covered >= enough) return covered;
        at += length;
        continue;
      }
    }
    for (const std::size_t next = at + kProbeStride; at < next; ++at) {
      lastSeen[hashOf(load32(input, at))] = static_cast<std::uint16_t>(at);
    }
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
