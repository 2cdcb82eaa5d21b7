// The zlib deflater: every chunk primed with the window before it and ended by a sync flush, so the
// output is as small as one continuous stream's, nearly.
#include <zlib.h>

#include <algorithm>

#include "util/format.h"
#include "vardoutil/deflate/chunk_deflater.h"

namespace vardoutil {
namespace {

// Small chunks keep all threads busy; the priming makes their size cost next to nothing.
constexpr std::size_t kZlibChunkSize = 128 * 1024;

class ZlibDeflater final : public ChunkDeflater {
 public:
  ZlibDeflater() { initResult_ = deflateInit2(&stream_, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY); }
  ~ZlibDeflater() override {
    if (initResult_ == Z_OK) deflateEnd(&stream_);
  }
  ZlibDeflater(const ZlibDeflater&) = delete;
  ZlibDeflater& operator=(const ZlibDeflater&) = delete;

  std::uint32_t Crc32(std::string_view input) const override {
    return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(input.data()), input.size()));
  }

  util::Result<std::size_t> Deflate(std::string_view history, std::string_view input, bool last,
                                    std::span<std::uint8_t> out) override {
    if (initResult_ != Z_OK || deflateReset(&stream_) != Z_OK) {
      return util::Fail(util::Format("deflate: initialisation failed (%d)", initResult_));
    }
    if (!history.empty() &&
        deflateSetDictionary(&stream_, reinterpret_cast<const Bytef*>(history.data()),
                             static_cast<uInt>(history.size())) != Z_OK) {
      return util::Fail("deflate: dictionary refused");
    }
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream_.avail_in = static_cast<uInt>(input.size());
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    // A sync flush ends on a byte boundary without the final bit, so the next chunk can follow.
    const int status = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (status == Z_STREAM_ERROR) return util::Fail("deflate: stream error");
    const bool complete = last ? status == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out != 0;
    return complete ? out.size() - stream_.avail_out : 0;
  }

 private:
  z_stream stream_{};
  int initResult_ = Z_OK;
};

}  // namespace

DeflateMethod ZlibDeflateMethod() {
  return {.chunkSize = kZlibChunkSize,
          .usesHistory = true,
          .makeDeflater = [] { return std::make_unique<ZlibDeflater>(); }};
}

}  // namespace vardoutil
