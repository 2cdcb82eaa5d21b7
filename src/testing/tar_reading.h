// A small in-process reader of the archives we write, independent of the program's own reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct ReadEntry {
  std::string name;
  char type = 0;
  std::uint32_t mode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  std::string linkTarget;
  std::string contents;
};

// Inflates a whole gzip file (exactly one member, nothing after it) and parses the tar stream, ustar
// and PAX path/linkpath/size/mtime records; an assertion failure names what is wrong.
std::vector<ReadEntry> ReadTgz(const std::filesystem::path& path);
std::vector<ReadEntry> ReadTar(const std::string& tar);
std::string Gunzip(const std::string& gzip);

}  // namespace test_support
