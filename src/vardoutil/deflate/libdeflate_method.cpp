// The libdeflate deflater: libdeflate compresses whole buffers much faster than zlib, but each call
// makes a complete stream with no way to prime it, so chunks are larger and compressed independently,
// and each stream but the last is unfinished to let the next one follow.
#include <libdeflate.h>

#include "vardoutil/deflate/chunk_deflater.h"
#include "vardoutil/deflate/stitch.h"

namespace vardoutil {
namespace {

// Independent chunks lose the matches across their borders: 256 KiB chunks cost about 0.5 % in size,
// 1 MiB next to nothing, and more only holds more memory in flight.
constexpr std::size_t kLibdeflateChunkSize = 1024 * 1024;

class Libdeflater final : public ChunkDeflater {
 public:
  Libdeflater() : compressor_(libdeflate_alloc_compressor(kDeflateLevel)) {}
  ~Libdeflater() override { libdeflate_free_compressor(compressor_); }
  Libdeflater(const Libdeflater&) = delete;
  Libdeflater& operator=(const Libdeflater&) = delete;

  std::uint32_t Crc32(std::string_view input) const override {
    return libdeflate_crc32(0, input.data(), input.size());
  }

  util::Result<std::size_t> Deflate(std::string_view, std::string_view input, bool last,
                                    std::span<std::uint8_t> out) override {
    if (compressor_ == nullptr) return util::Fail("deflate: out of memory for the compressor");
    if (out.size() < kUnfinishSlack) return 0;
    const std::size_t size =
        libdeflate_deflate_compress(compressor_, input.data(), input.size(), out.data(), out.size() - kUnfinishSlack);
    if (size == 0 || last) return size;
    return UnfinishDeflateStream(out, size);
  }

 private:
  libdeflate_compressor* compressor_;
};

}  // namespace

DeflateMethod DefaultDeflateMethod() {
  return {.chunkSize = kLibdeflateChunkSize,
          .usesHistory = false,
          .makeDeflater = [] { return std::make_unique<Libdeflater>(); }};
}

}  // namespace vardoutil
