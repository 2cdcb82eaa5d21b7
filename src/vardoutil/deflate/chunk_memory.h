// Memory for the compression engine's chunks: a few megabytes that a run fills once and reuses. Where
// the system backs memory with huge pages on request (Linux), each buffer takes a couple of page
// faults instead of hundreds, which on a virtual machine costs about as much as copying the megabyte.
#pragma once

#include <cstddef>
#include <memory>

namespace vardoutil {

struct ChunkMemoryRelease {
  void operator()(char* memory) const;
};

using ChunkMemory = std::unique_ptr<char[], ChunkMemoryRelease>;

// Uninitialised memory of the given size; throws std::bad_alloc when there is none.
ChunkMemory AllocateChunkMemory(std::size_t size);

}  // namespace vardoutil
