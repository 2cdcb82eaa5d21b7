// The parallel engine: the input is cut into blocks that worker threads compress side by side, each
// primed with the 32 KiB before it and ended on a byte boundary, so their outputs, written in order,
// form one DEFLATE stream.
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/format.h"
#include "vardoutil/deflate_engine.h"

namespace vardoutil {
namespace {

// Cuts a byte stream into fixed-size blocks, compresses them on worker threads and writes the
// results in input order. A block in the ring belongs to the calling thread while it is filled, to
// one worker from claim to done, and then to the caller again, which writes it out and reuses the
// slot. The mutex guards the hand-over: the submitted and claimed counts, the done flags and the
// stop flag. Write may be called repeatedly, and Finish once at the end, as it submits the block
// that closes the DEFLATE stream.
struct Block {
  std::vector<char> input;
  // The bytes in use; input itself keeps its full size between uses, so its storage is allocated
  // once per slot.
  std::size_t inputSize = 0;
  // A copy of the input just before this block, so that a worker needs nothing from the
  // neighbouring slots.
  std::string dictionary;
  std::vector<Bytef> output;
  std::size_t outputSize = 0;
  std::uint32_t crc = 0;
  bool last = false;
  // Set by a worker under the mutex; once the caller sees it true, output, crc and error are ready
  // to read.
  bool done = false;
  std::string error;
};

class Deflater {
 public:
  // The negative window size selects raw DEFLATE with a 32 KiB window, without header or trailer,
  // so that block outputs can be joined. A constructor cannot return the failure, so Compress
  // reports it.
  Deflater() { initResult_ = deflateInit2(&stream_, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY); }
  ~Deflater() {
    if (initResult_ == Z_OK) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // A block that is not the last ends with a sync flush: byte-aligned, no final bit, so the next
  // block's output can follow it directly.
  void Compress(Block& block) {
    block.crc = static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(block.input.data()), block.inputSize));
    // One Deflater serves many blocks; the reset drops the state of the previous block but keeps
    // the allocated memory.
    if (initResult_ != Z_OK || deflateReset(&stream_) != Z_OK) {
      block.error = util::Format("deflate: initialisation failed (%d)", initResult_);
      return;
    }
    // Has to come after the reset, which would discard the dictionary, and before the first
    // deflate call. The very first block has none.
    if (!block.dictionary.empty() &&
        deflateSetDictionary(&stream_, reinterpret_cast<const Bytef*>(block.dictionary.data()),
                             static_cast<uInt>(block.dictionary.size())) != Z_OK) {
      block.error = "deflate: dictionary refused";
      return;
    }
    stream_.next_in = reinterpret_cast<Bytef*>(block.input.data());
    stream_.avail_in = static_cast<uInt>(block.inputSize);
    // deflateBound covers a single Z_FINISH call; the extra bytes leave room for the flush marker,
    // and the loop below still grows the buffer if that is not enough.
    const std::size_t bound = deflateBound(&stream_, static_cast<uLong>(block.inputSize)) + 64;
    if (block.output.size() < bound) block.output.resize(bound);
    const int flush = block.last ? Z_FINISH : Z_SYNC_FLUSH;
    std::size_t produced = 0;
    for (;;) {
      if (produced == block.output.size()) block.output.resize(block.output.size() * 2);
      // Set again on each round because the resize may have moved the buffer.
      stream_.next_out = block.output.data() + produced;
      stream_.avail_out = static_cast<uInt>(block.output.size() - produced);
      const int status = deflate(&stream_, flush);
      produced = block.output.size() - stream_.avail_out;
      if (status == Z_STREAM_ERROR) {
        block.error = "deflate: stream error";
        return;
      }
      // The last block is complete only at Z_STREAM_END. For the others, space left in the buffer
      // shows that the flush is complete, while a full buffer may mean pending output, so deflate
      // is called again.
      if (block.last ? status == Z_STREAM_END : stream_.avail_out != 0) break;
    }
    block.outputSize = produced;
  }

 private:
  z_stream stream_{};
  int initResult_ = Z_OK;
};

class ParallelDeflate final : public GzipWriter::Engine {
 public:
  // The ring leaves slots beyond the blocks being compressed, so the caller can go on filling
  // while workers are busy: 4 workers get 10 slots.
  ParallelDeflate(ByteSink& out, unsigned workers, std::size_t blockSize)
      : out_(out), workers_(workers), blockSize_(blockSize), ring_(2 * workers + 2) {}

  ~ParallelDeflate() override {
    {
      // The flag is set under the lock so that a worker between testing its condition and going to
      // sleep cannot miss it. Blocks not yet claimed are dropped; one being compressed is finished
      // before join returns.
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  util::Result<> Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (!filling_) TRY(startBlock());
      Block& block = current();
      // With 72 bytes free and 200 arriving, 72 complete this block and the other 128 start the
      // next one.
      const std::size_t take = std::min(bytes.size(), blockSize_ - block.inputSize);
      std::memcpy(block.input.data() + block.inputSize, bytes.data(), take);
      block.inputSize += take;
      bytes.remove_prefix(take);
      if (block.inputSize == blockSize_) TRY(submit(false));
    }
    return {};
  }

  util::Result<> Finish() override {
    // When the input was empty or ended exactly on a block boundary, an empty block is submitted,
    // since the final bit has to come from a block marked last.
    if (!filling_) TRY(startBlock());
    TRY(submit(true));
    while (written_ < submitted_) TRY(writeOldest());
    return {};
  }

 private:
  // Valid for filling only until submitted_ is advanced, after which it names the next slot.
  Block& current() { return ring_[submitted_ % ring_.size()]; }

  // The slot for the next block is free once the block that used it before has been written.
  util::Result<> startBlock() {
    while (submitted_ - written_ >= ring_.size()) TRY(writeOldest());
    Block& block = current();
    if (block.input.size() < blockSize_) block.input.resize(blockSize_);
    block.inputSize = 0;
    filling_ = true;
    return {};
  }

  util::Result<> submit(bool last) {
    Block& block = current();
    block.last = last;
    block.done = false;
    block.error.clear();
    // The order matters: the history is copied before this block's own input is added, so the
    // dictionary holds only what came earlier.
    block.dictionary = history_;
    remember({block.input.data(), block.inputSize});
    filling_ = false;
    // Output that fits one block never pays for starting threads.
    if (threads_.empty() && last) {
      Deflater deflater;
      deflater.Compress(block);
      block.done = true;
      ++submitted_;
      // No worker exists to claim the block, so the count is advanced here to keep it in step with
      // submitted_.
      ++claimed_;
      return writeOldest();
    }
    if (threads_.empty()) {
      for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this] { workerLoop(); });
    }
    {
      const std::lock_guard lock(mutex_);
      // This publishes the block to the workers, so everything in it must be set before.
      ++submitted_;
    }
    work_.notify_one();
    // Writes whatever is ready without waiting, so that slots are freed early and output does not
    // pile up.
    return writeFinished();
  }

  // Keeps the last window of input: the dictionary of the next block.
  void remember(std::string_view input) {
    if (input.size() >= kDeflateWindow) {
      history_.assign(input.substr(input.size() - kDeflateWindow));
      return;
    }
    history_.append(input);
    // With a window of 32768, a full history and 1000 new bytes make 33768, and the oldest 1000
    // are cut off.
    if (history_.size() > kDeflateWindow) history_.erase(0, history_.size() - kDeflateWindow);
  }

  util::Result<> writeOldest() {
    Block& block = ring_[written_ % ring_.size()];
    {
      std::unique_lock lock(mutex_);
      // Workers may finish out of order, so a wake-up can be for a later block; the condition then
      // sends the caller back to sleep.
      done_.wait(lock, [&] { return block.done; });
    }
    return emit(block);
  }

  util::Result<> writeFinished() {
    while (written_ < submitted_) {
      Block& block = ring_[written_ % ring_.size()];
      {
        const std::lock_guard lock(mutex_);
        // Stops at the first unfinished block even if later ones are done, because output must
        // keep the input order.
        if (!block.done) return {};
      }
      TRY(emit(block));
    }
    return {};
  }

  util::Result<> emit(const Block& block) {
    if (!block.error.empty()) return util::Fail(block.error);
    // crc32_combine joins the checksum so far with the block's own, using the block's uncompressed
    // length, so the data is not read again.
    crc_ = written_ == 0 ? block.crc
                         : static_cast<std::uint32_t>(crc32_combine(crc_, block.crc,
                                                                    static_cast<z_off_t>(block.inputSize)));
    length_ += block.inputSize;
    ++written_;
    return out_.Write({reinterpret_cast<const char*>(block.output.data()), block.outputSize});
  }

  void workerLoop() {
    Deflater deflater;
    for (;;) {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return stop_ || claimed_ < submitted_; });
      if (stop_) return;
      // Claiming under the lock gives each block to exactly one worker, in the order of
      // submission.
      Block& block = ring_[claimed_++ % ring_.size()];
      // Compression runs unlocked; holding the mutex here would make the workers take turns.
      lock.unlock();
      deflater.Compress(block);
      lock.lock();
      block.done = true;
      lock.unlock();
      // One notification is enough, as only the calling thread waits on this condition.
      done_.notify_one();
    }
  }

  ByteSink& out_;
  const unsigned workers_;
  const std::size_t blockSize_;
  std::vector<Block> ring_;
  std::string history_;
  bool filling_ = false;
  // Block sequence numbers: handed to the workers, taken by a worker, written to the sink.
  std::uint64_t submitted_ = 0;
  std::uint64_t claimed_ = 0;
  std::uint64_t written_ = 0;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<GzipWriter::Engine> MakeParallelDeflate(ByteSink& out, unsigned workers, std::size_t blockSize) {
  return std::make_unique<ParallelDeflate>(out, workers, blockSize);
}

}  // namespace vardoutil
