// The MD5 digest of a file, in the form the manifest's checksum key holds it. The build takes app.tgz's
// digest as it writes it (md5.h); this reads a whole file, as one checks a package afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace vardopkg::compress {

// 32 lowercase hexadecimal digits, or the empty text when the file cannot be opened or read.
std::string GetFileCheckSum(const std::filesystem::path& path);

}  // namespace vardopkg::compress
