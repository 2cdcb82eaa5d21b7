// Chunk memory on Windows: ordinary pages, since large pages there need a privilege that a developer's
// account does not hold.
#include "vardoutil/deflate/chunk_memory.h"

namespace vardoutil {

void ChunkMemoryRelease::operator()(char* memory) const { delete[] memory; }

ChunkMemory AllocateChunkMemory(std::size_t size) { return ChunkMemory(new char[size]); }

}  // namespace vardoutil
