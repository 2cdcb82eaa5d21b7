// Laying out and reading back the files a test works on, byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct Node {
  std::string path;     // "/" separated, relative to the root; a trailing "/" makes a directory
  std::string content;  // file content
};

// Writes the nodes below root, creating parent directories.
void WriteTree(const std::filesystem::path& root, const std::vector<Node>& nodes);

// Writes a file, creating its parent directories.
void WriteFile(const std::filesystem::path& path, std::string_view contents);

// Reads a whole file; a file that cannot be read fails the test and reads as empty.
std::string ReadFile(const std::filesystem::path& path);

// The path in UTF-8, as the program's messages show it on every host.
std::string Utf8Text(const std::filesystem::path& path);

// The permission bits of path (not following a final link).
std::uint32_t ModeOf(const std::filesystem::path& path);

}  // namespace test_support
