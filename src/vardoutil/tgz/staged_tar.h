// Storing a staged tree (staged_tree.h) in a tar stream: each entry as the walk recorded it, a regular
// file's contents from its copy in the staging directory.
#pragma once

#include <filesystem>
#include <string_view>

#include "util/error.h"
#include "vardoutil/fs/staged_tree.h"
#include "vardoutil/tgz/compress.h"
#include "vardoutil/tgz/tar_writer.h"

namespace vardoutil {

// The tar type of a walked entry's kind (a regular file for anything else).
char TarTypeOf(FileKind kind);

// Writes tree's entries under name (the root) and name + "/" + each entry's path below it. options'
// mtimeCeiling clamps the times and its progress counts the contents; the rest is not used.
util::Result<> WriteStagedTree(TarWriter& tar, const std::filesystem::path& stagingDir, const StagedTree& tree,
                               std::string_view name, const TgzWriteOptions& options = {});

// The bytes of the tree's regular files as they now lie in the staging directory.
std::uint64_t StagedBytes(const std::filesystem::path& stagingDir, const StagedTree& tree);

}  // namespace vardoutil
