// Chunk memory aligned to a huge page and advised to use them. The advice is only that: where the
// system declines it, the memory is ordinary pages and works the same.
#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "vardoutil/deflate/chunk_memory.h"

namespace vardoutil {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void ChunkMemoryRelease::operator()(char* memory) const { std::free(memory); }

ChunkMemory AllocateChunkMemory(std::size_t size) {
  // The allocation is a whole number of huge pages, as aligned_alloc asks, but only those that lie
  // within size are advised: a few bytes past the last one stay on an ordinary page rather than make
  // the system fill two megabytes for them.
  const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = std::aligned_alloc(kHugePage, rounded);
  if (memory == nullptr) throw std::bad_alloc();
  (void)::madvise(memory, size / kHugePage * kHugePage, MADV_HUGEPAGE);
  return ChunkMemory(static_cast<char*>(memory));
}

}  // namespace vardoutil
