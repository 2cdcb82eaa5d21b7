// Unpacking tar archives, gzip-compressed or plain, into a directory, confined to it.
#pragma once

#include <cstdio>
#include <filesystem>

#include "util/error.h"
#include "vardoutil/tgz/tar_reader.h"

namespace vardoutil {

// Opens the archive, extracts it with ExtractTarGzFile and closes it.
util::Result<> ExtractTarGz(const std::filesystem::path& archive, const std::filesystem::path& destination);

// Extracts an open archive file, gzip-compressed (told by its first two bytes) or plain tar; the file stays
// open. A broken gzip header fails with "gzip failed: <reason>".
util::Result<> ExtractTarGzFile(std::FILE* archive, const std::filesystem::path& destination);

// Applies every entry of reader in archive order below destination (created when the first entry needs it).
// Regular files, directories, hard links and symbolic links are restored, other types passed over. An entry
// that would reach outside destination stops the extraction with an error naming it; earlier entries stay.
util::Result<> ExtractTarGzByReader(TarReader& reader, const std::filesystem::path& destination);

}  // namespace vardoutil
