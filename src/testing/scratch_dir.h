// A private directory per test under the system's temporary directory: removed at the end unless the test
// failed, when it is kept and its path printed, so that what the test left behind can be looked at.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/files.h"

namespace test_support {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The fixture form: dir_ is the test's directory; paths are "/" separated and relative to it.
class ScratchDirTest : public ::testing::Test {
 protected:
  std::filesystem::path pathTo(const std::string& relative) const { return dir_ / std::filesystem::path(relative); }
  // Writes a file, creating its parent directories; returns its path.
  std::filesystem::path writeFile(const std::string& relative, const std::string& content) const;
  std::filesystem::path makeDir(const std::string& relative) const;
  void writeTree(const std::vector<Node>& nodes) const { test_support::WriteTree(dir_, nodes); }

  ScratchDir scratch_;
  const std::filesystem::path& dir_ = scratch_.Path();
};

}  // namespace test_support
