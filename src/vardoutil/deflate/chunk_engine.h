// The engine that cuts the input into chunks, runs the deflaters on worker threads and writes their blocks
// in order as one DEFLATE stream.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "util/byte_sink.h"
#include "vardoutil/deflate/chunk_deflater.h"
#include "vardoutil/deflate/deflate_engine.h"

namespace vardoutil {

// Starts a thread that runs work; throws std::system_error when the system refuses, as std::thread does.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

struct ChunkEngineOptions {
  DeflateMethod method;
  std::size_t chunkSize = 0;
  unsigned workers = 1;
  ThreadStarter startThread;
};

std::unique_ptr<DeflateEngine> MakeChunkEngine(util::ByteSink& out, ChunkEngineOptions options);

}  // namespace vardoutil
