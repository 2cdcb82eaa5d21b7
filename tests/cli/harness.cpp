// The platform-neutral half of the end-to-end harness: fixtures and the binary's location.
#include "tests/cli/harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>

namespace cli {
namespace fs = std::filesystem;

void PrintTo(const Outcome& outcome, std::ostream* os) {
  *os << "{status " << outcome.status << ", out " << testing::PrintToString(outcome.out) << ", err "
      << testing::PrintToString(outcome.err) << "}";
}

Outcome Run(const std::vector<std::string>& args, const fs::path& workingDirectory) {
  return RunProgram(BinaryPath(), args, workingDirectory);
}

std::string BinaryPath() { return HostPath(OSTREL_BINARY); }

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) ADD_FAILURE() << "no temporary directory: " << ec.message();
  // Several test programs may run at once: the clock and a per-process counter keep names apart.
  const auto seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::minstd_rand random(seed + counter++);
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / ("ostrel-cli-" + std::to_string(random()));
    if (fs::create_directory(candidate, ec)) {
      path_ = std::move(candidate);
      return;
    }
  }
  ADD_FAILURE() << "cannot create a temporary directory under " << base;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  if (testing::Test::HasFailure()) {
    std::cerr << "kept the test's directory " << path_.string() << "\n";
    return;
  }
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void WriteTree(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, content] : files) {
    const fs::path path = dir / fs::path(name).relative_path();
    std::error_code ec;
    if (name.ends_with('/')) {
      fs::create_directories(path, ec);
      if (ec) ADD_FAILURE() << "cannot create " << path << ": " << ec.message();
      continue;
    }
    fs::create_directories(path.parent_path(), ec);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!file.flush()) ADD_FAILURE() << "cannot write " << path;
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace cli
