// Benchmark driver: writes one gzip-compressed tar of the given paths with CompressMultipleToTgz.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "vardoutil/compress.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: compress_bench OUTPUT PATH...\n");
    return 2;
  }
  std::vector<std::filesystem::path> paths(argv + 2, argv + argc);
  const auto result = vardoutil::CompressMultipleToTgz(argv[1], paths);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().Message().c_str());
    return 1;
  }
  return 0;
}
