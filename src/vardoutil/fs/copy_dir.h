// Reproducing a project tree in the staging directory.
#pragma once

#include <filesystem>

#include "util/error.h"
#include "vardoutil/fs/byte_progress.h"

namespace vardoutil {

// Copies the tree below source onto destination, depth first in byte order of names. Symbolic links are
// recreated with the same target text, directories get the source's permission bits, files are copied
// with CopyFile. The first failure stops the copy.
util::Result<> CopyDir(const std::filesystem::path& source, const std::filesystem::path& destination);

// The same, adding each copied file's size to copied->done as it goes (when copied is not null).
util::Result<> CopyDir(const std::filesystem::path& source, const std::filesystem::path& destination,
                       ByteProgress* copied);

}  // namespace vardoutil
