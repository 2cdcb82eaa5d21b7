// Benchmark driver: writes one gzip-compressed tar of the given paths with CompressMultipleToTgz.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "vardoutil/tgz/compress.h"

int main(int argc, char** argv) {
  vardoutil::TgzWriteOptions options;
  int arg = 1;
  // --workers N and --chunk KiB try other settings than the defaults.
  for (; arg + 1 < argc && std::string_view(argv[arg]).starts_with("--"); arg += 2) {
    const auto value = std::strtoul(argv[arg + 1], nullptr, 10);
    if (std::string_view(argv[arg]) == "--workers") options.gzip.workers = static_cast<unsigned>(value);
    if (std::string_view(argv[arg]) == "--chunk") options.gzip.chunkSize = value * 1024;
  }
  if (argc - arg < 2) {
    std::fprintf(stderr, "usage: compress_bench [--workers N] [--chunk KiB] OUTPUT PATH...\n");
    return 2;
  }
  std::vector<std::filesystem::path> paths(argv + arg + 1, argv + argc);
  const auto result = vardoutil::CompressMultipleToTgz(argv[arg], paths, options);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().Message().c_str());
    return 1;
  }
  return 0;
}
