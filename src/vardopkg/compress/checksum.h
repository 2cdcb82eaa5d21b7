// The MD5 digest of a file, as the manifest's checksum key records it.
#pragma once

#include <filesystem>
#include <string>

namespace vardopkg::compress {

// 32 lowercase hexadecimal digits, or the empty text when the file cannot be opened or read.
std::string GetFileCheckSum(const std::filesystem::path& path);

}  // namespace vardopkg::compress
