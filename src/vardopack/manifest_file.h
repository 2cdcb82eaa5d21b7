// Whole-file reading and writing for the manifest, with the system's reason in every failure.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.h"

namespace vardopack {

util::Result<std::string> ReadWholeFile(const std::filesystem::path& path);

// Creates the file if missing, truncates it otherwise (permission bits 0666 before the umask).
util::Result<> WriteWholeFile(const std::filesystem::path& path, std::string_view data);

// Creates an empty file (or truncates one).
util::Result<> CreateEmptyFile(const std::filesystem::path& path);

// std::fopen with the path in the host's native form; the per-platform part.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

}  // namespace vardopack
