// Removing an entry with everything below it.
#pragma once

#include <filesystem>

#include "util/error.h"

namespace vardoutil {

// Removes an entry, and a directory with everything below it, directories whose permission bits keep
// their owner out included; a link goes, never what it points to. It holds few descriptors whatever the
// depth, and goes on until the entry is really gone even while a writer still adds to the tree. A path
// that does not exist is no failure. Fails with "remove <path>: <reason>".
util::Result<> RemoveTree(const std::filesystem::path& path);

// The same for an interrupt that has stopped every other thread where it stood, failures ignored. On POSIX
// hosts it allocates no memory, since another thread may have been stopped inside the allocator.
void RemoveTreeForInterrupt(const std::filesystem::path& path) noexcept;

}  // namespace vardoutil
