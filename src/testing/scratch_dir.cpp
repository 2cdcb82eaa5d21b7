#include "testing/scratch_dir.h"

#include <atomic>
#include <iostream>
#include <random>
#include <system_error>

#include "vardoutil/fs/remove_tree.h"

namespace test_support {

namespace fs = std::filesystem;

namespace {

// Test names make the directory easy to find when it is kept.
std::string currentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return "test";
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

}  // namespace

ScratchDir::ScratchDir() {
  // Several test programs run at once: a name already taken is tried again with another number.
  static std::atomic<unsigned> counter{0};
  const fs::path base = fs::temp_directory_path();
  std::minstd_rand random(std::random_device{}() + counter++);
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / ("ostrel_" + currentTestName() + "_" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = std::move(candidate);
      return;
    }
  }
  ADD_FAILURE() << "cannot create a directory under " << base.string();
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  if (::testing::Test::HasFailure()) {
    std::cerr << "kept test directory " << path_.string() << "\n";
    return;
  }
  // The program's own removal: it gets into the directories tests lock, and on Windows it reaches the
  // over-long names and dangling links tests make, which std::filesystem cannot remove there.
  (void)vardoutil::RemoveTree(path_);
}

fs::path ScratchDirTest::writeFile(const std::string& relative, const std::string& content) const {
  const fs::path path = pathTo(relative);
  test_support::WriteFile(path, content);
  return path;
}

fs::path ScratchDirTest::makeDir(const std::string& relative) const {
  const fs::path path = pathTo(relative);
  fs::create_directories(path);
  return path;
}

}  // namespace test_support
