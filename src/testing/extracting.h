// Extracting hand-made archives and comparing the trees they leave.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace test_support {

// Writes archive to a temporary file and extracts it with ExtractTarGzFile.
util::Result<> ExtractBytes(std::string_view archive, const std::filesystem::path& destination);

// Everything below root, sorted, one line each: "d dir", "f file=contents", "l link -> target".
std::vector<std::string> ListTree(const std::filesystem::path& root);

// Whether this platform lets the process create symbolic links.
bool CanCreateSymlinks(const std::filesystem::path& scratch);

}  // namespace test_support
