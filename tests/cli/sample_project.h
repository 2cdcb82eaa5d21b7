// The smallest project that builds, with a desktop UI, what a successful build prints for it, and the
// scratch directory a build test runs in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/scratch_dir.h"
#include "testing/valid_project.h"

namespace cli {

// With two entries at the top that never reach the package.
inline const std::vector<test_support::Node> kProject = [] {
  std::vector<test_support::Node> project = test_support::kValidProject;
  project.push_back({"README", "not packaged"});
  project.push_back({"old.ozb", "not packaged"});
  return project;
}();

inline const std::string kVerifying = "Verifying files...\n";
inline const std::string kSuccess =
    kVerifying +
    "Packing in progress...\n"
    "Packing successfully. The output file demo.ozb can be found in the working directory.\n";

// The sample project, a working directory and a temporary directory of the build's own, side by side,
// so that what a build leaves behind can be seen.
class SampleProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = dir_.Path() / "project";
    work_ = dir_.Path() / "work";
    tmp_ = dir_.Path() / "tmp";
    test_support::WriteTree(project_, kProject);
    std::filesystem::create_directories(work_);
    std::filesystem::create_directories(tmp_);
  }

  bool tmpIsEmpty() const { return std::filesystem::is_empty(tmp_); }

  test_support::ScratchDir dir_;
  std::filesystem::path project_, work_, tmp_;
};

}  // namespace cli
