// Test fixture: a private temporary directory, filled from a table of paths and contents, kept (and
// named) when the test fails.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>

namespace testing_tree {

namespace fs = std::filesystem;

// Gives a test a directory of its own under the system's temporary directory and the helpers to
// fill it and read files back. SetUp runs before the test body and creates the directory, write
// passes a table of nodes to writeTree with that directory as root, and TearDown either leaves it
// in place or restores access rights and deletes it.
struct Node {
  std::string path;     // "/" separated, relative to the root; a trailing "/" makes a directory
  std::string content;  // file content
};

inline void writeTree(const fs::path& root, std::initializer_list<Node> nodes) {
  for (const Node& node : nodes) {
    const fs::path path = root / fs::path(node.path);
    if (!node.path.empty() && node.path.back() == '/') {
      fs::create_directories(path);
      continue;
    }
    // Parents are created here, so a table need not list a file's directories first.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << node.content;
  }
}

inline std::string readFile(const fs::path& path) {
  std::ostringstream out;
  // A missing file and an empty one both come back as an empty string.
  out << std::ifstream(path, std::ios::binary).rdbuf();
  return out.str();
}

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ostrel_test_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "kept test directory " << dir_.string() << "\n";
      return;
    }
    std::error_code ignored;
    // Rights come back before the removal, since a test may have taken them away. The root goes
    // first, because the iterator has to open it.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (fs::recursive_directory_iterator it(dir_, ignored), end; !ignored && it != end; it.increment(ignored)) {
      std::error_code skip;
      // The iterator gives a directory before it descends, so its rights return in time. Links are
      // skipped because the change would reach their targets, which may lie outside the tree.
      if (!it->is_symlink(skip)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, skip);
    }
    fs::remove_all(dir_, ignored);
  }
  void write(std::initializer_list<Node> nodes) { writeTree(dir_, nodes); }
  fs::path dir_;
};

}  // namespace testing_tree
