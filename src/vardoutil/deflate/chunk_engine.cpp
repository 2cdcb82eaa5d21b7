// The chunk engine: the input is cut into chunks of a fixed size that worker threads compress side by
// side; their blocks, written in input order, form one DEFLATE stream. Where chunks end depends only on
// the input, never on the number of threads, so neither does the output.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "vardoutil/deflate/chunk_deflater.h"
#include "vardoutil/deflate/chunk_engine.h"
#include "vardoutil/deflate/chunk_memory.h"
#include "vardoutil/deflate/crc32_combine.h"
#include "vardoutil/deflate/stored.h"

namespace vardoutil {
namespace {

// The input and, after capacity bytes of it, the output share one block of memory, left uninitialised:
// every byte read from it has been written first, and filling megabytes with zeros would cost as much
// as a stored chunk's whole journey.
struct Chunk {
  ChunkMemory memory;
  std::size_t capacity = 0;
  std::size_t inputSize = 0;
  std::string history;
  bool last = false;
  std::size_t outputSize = 0;
  std::uint32_t crc = 0;
  util::Result<> result;
  bool done = false;

  char* InputData() const { return memory.get(); }
  std::string_view Input() const { return {InputData(), inputSize}; }
  std::span<std::uint8_t> Output() const {
    return {reinterpret_cast<std::uint8_t*>(memory.get() + capacity), StoredSize(capacity)};
  }
};

// Stored blocks for a chunk that cannot shrink, or whose compressed blocks would be larger.
void compressChunk(ChunkDeflater& deflater, Chunk& chunk) {
  const std::string_view input = chunk.Input();
  chunk.crc = deflater.Crc32(input);
  const std::size_t storedSize = StoredSize(input.size());
  if (!LooksIncompressible(input)) {
    auto size = deflater.Deflate(chunk.history, input, chunk.last, chunk.Output());
    if (!size) {
      chunk.result = util::Fail(std::move(size).error());
      return;
    }
    chunk.outputSize = *size;
    if (*size != 0 && *size <= storedSize) return;
  }
  chunk.outputSize = WriteStoredBlocks(input, chunk.last, chunk.Output());
}

std::thread startStdThread(std::function<void()> work) { return std::thread(std::move(work)); }

class ChunkEngine final : public DeflateEngine {
 public:
  ChunkEngine(util::ByteSink& out, ChunkEngineOptions options)
      : out_(out), options_(std::move(options)), ring_(1) {
    if (!options_.startThread) options_.startThread = startStdThread;
  }

  ~ChunkEngine() override {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  util::Result<> Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (!filling_) TRY(startChunk());
      Chunk& chunk = current();
      const std::size_t take = std::min(bytes.size(), options_.chunkSize - chunk.inputSize);
      std::memcpy(chunk.InputData() + chunk.inputSize, bytes.data(), take);
      chunk.inputSize += take;
      bytes.remove_prefix(take);
      if (chunk.inputSize == options_.chunkSize) TRY(submit(false));
    }
    return {};
  }

  util::Result<> Finish() override {
    if (!filling_) TRY(startChunk());
    TRY(submit(true));
    while (written_ < submitted_) TRY(writeOldest());
    return {};
  }

 private:
  Chunk& current() { return ring_[submitted_ % ring_.size()]; }

  // The slot for the next chunk is free once the chunk that used it before has been written. Buffers
  // are sized here, on the caller's thread, so that workers never allocate.
  util::Result<> startChunk() {
    while (submitted_ - written_ >= ring_.size()) TRY(writeOldest());
    Chunk& chunk = current();
    if (!chunk.memory) {
      chunk.capacity = options_.chunkSize;
      chunk.memory = AllocateChunkMemory(chunk.capacity + StoredSize(chunk.capacity));
    }
    chunk.inputSize = 0;
    filling_ = true;
    return {};
  }

  util::Result<> submit(bool last) {
    // Output that fits one chunk never pays for starting threads.
    if (submitted_ == 0 && !last) startWorkers();
    Chunk& chunk = current();
    chunk.last = last;
    chunk.done = false;
    chunk.result = {};
    if (options_.method.usesHistory) {
      chunk.history = history_;
      remember(chunk.Input());
    }
    filling_ = false;
    if (threads_.empty()) {
      if (!callerDeflater_) callerDeflater_ = options_.method.makeDeflater();
      compressChunk(*callerDeflater_, chunk);
      chunk.done = true;
      ++submitted_;
      ++claimed_;
      return writeOldest();
    }
    {
      const std::lock_guard lock(mutex_);
      ++submitted_;
    }
    work_.notify_one();
    return writeFinished();
  }

  // A thread the system refuses to start (a process or memory limit) means fewer workers; with none,
  // the caller's thread compresses. Chunks in flight: enough to keep every worker busy while the
  // oldest waits to be written, and a bounded amount of memory whatever the input.
  void startWorkers() {
    if (options_.workers <= 1) return;
    deflaters_.reserve(options_.workers);
    threads_.reserve(options_.workers);
    for (unsigned i = 0; i < options_.workers; ++i) {
      auto deflater = options_.method.makeDeflater();
      ChunkDeflater* own = deflater.get();
      try {
        threads_.push_back(options_.startThread([this, own] { workerLoop(*own); }));
      } catch (const std::system_error&) {
        break;
      }
      deflaters_.push_back(std::move(deflater));
    }
    if (!threads_.empty()) ring_.resize(threads_.size() + 3);
  }

  // Keeps the last window of input: the history of the next chunk.
  void remember(std::string_view input) {
    if (input.size() >= kDeflateWindow) {
      history_.assign(input.substr(input.size() - kDeflateWindow));
      return;
    }
    history_.append(input);
    if (history_.size() > kDeflateWindow) history_.erase(0, history_.size() - kDeflateWindow);
  }

  util::Result<> writeOldest() {
    Chunk& chunk = ring_[written_ % ring_.size()];
    {
      std::unique_lock lock(mutex_);
      done_.wait(lock, [&] { return chunk.done; });
    }
    return emit(chunk);
  }

  util::Result<> writeFinished() {
    while (written_ < submitted_) {
      Chunk& chunk = ring_[written_ % ring_.size()];
      {
        const std::lock_guard lock(mutex_);
        if (!chunk.done) return {};
      }
      TRY(emit(chunk));
    }
    return {};
  }

  util::Result<> emit(const Chunk& chunk) {
    TRY(chunk.result);
    crc_ = Crc32Combine(crc_, chunk.crc, chunk.inputSize);
    length_ += chunk.inputSize;
    ++written_;
    return out_.Write({reinterpret_cast<const char*>(chunk.Output().data()), chunk.outputSize});
  }

  void workerLoop(ChunkDeflater& deflater) {
    for (;;) {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return stop_ || claimed_ < submitted_; });
      if (stop_) return;
      Chunk& chunk = ring_[claimed_++ % ring_.size()];
      lock.unlock();
      compressChunk(deflater, chunk);
      lock.lock();
      chunk.done = true;
      lock.unlock();
      done_.notify_one();
    }
  }

  util::ByteSink& out_;
  ChunkEngineOptions options_;
  std::vector<Chunk> ring_;
  std::string history_;
  bool filling_ = false;
  // Chunk sequence numbers: handed to the workers, taken by a worker, written to the sink.
  std::uint64_t submitted_ = 0;
  std::uint64_t claimed_ = 0;
  std::uint64_t written_ = 0;
  std::unique_ptr<ChunkDeflater> callerDeflater_;
  std::vector<std::unique_ptr<ChunkDeflater>> deflaters_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<DeflateEngine> MakeChunkEngine(util::ByteSink& out, ChunkEngineOptions options) {
  return std::make_unique<ChunkEngine>(out, std::move(options));
}

}  // namespace vardoutil
