// Whole-file writing for the manifest, with the system's reason in every failure.
#pragma once

#include <filesystem>
#include <string_view>

#include "util/error.h"

namespace vardopack {

// Creates the file if missing, truncates it otherwise (permission bits 0666 before the umask).
util::Result<> WriteWholeFile(const std::filesystem::path& path, std::string_view data);

// Creates an empty file (or truncates one).
util::Result<> CreateEmptyFile(const std::filesystem::path& path);

}  // namespace vardopack
