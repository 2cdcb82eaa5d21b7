// CompressMultipleToTgz: one gzip-compressed tar archive of several file-system paths, each stored under
// its base name, directories with everything below them.
#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "util/error.h"
#include "vardoutil/fs/byte_progress.h"
#include "vardoutil/tgz/gzip_writer.h"
#include "vardoutil/tgz/tar_writer.h"

namespace vardoutil {

struct TgzWriteOptions {
  GzipOptions gzip{};
  // Runs after a regular file's header is written and before its contents are read; lets tests change
  // a file at the moment the archive is most exposed to it.
  std::function<void(const std::filesystem::path&)> beforeCopy{};
  // Modification times later than this (seconds since 1970) are stored as this, so that the same files
  // give the same archive however recently they were written.
  std::optional<std::int64_t> mtimeCeiling{};
  // When set: its total becomes the bytes of the regular files to store, before the first entry, and
  // done counts their contents as they are stored.
  ByteProgress* progress = nullptr;
};

// Writes outputPath (created, or truncated; 0666 before the umask) with the entries of paths in the
// given order. The first failure is returned as it came; the output is never removed and holds what was
// written before the failure. A regular file whose size changes while it is stored fails the operation.
util::Result<> CompressMultipleToTgz(const std::filesystem::path& outputPath,
                                     const std::vector<std::filesystem::path>& paths,
                                     const TgzWriteOptions& options = {});

// The same archive written into out, which is not closed; for a caller that stacks its own sink on the
// output file.
util::Result<> WriteTgz(util::ByteSink& out, const std::vector<std::filesystem::path>& paths,
                        const TgzWriteOptions& options = {});

// The entries of paths as WriteTgz stores them, added to a tar stream that stays open; options.gzip and
// options.progress's total are not used.
util::Result<> WriteTarEntries(TarWriter& tar, const std::vector<std::filesystem::path>& paths,
                               const TgzWriteOptions& options = {});

}  // namespace vardoutil
