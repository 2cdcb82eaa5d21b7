// The smallest project that builds, with a desktop UI, what a successful build prints for it, and the
// scratch directory a build test runs in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/scratch_dir.h"

namespace cli {

inline const std::vector<test_support::Node> kProject = {
    {"manifest",
     "appname=\"demo\"\nversion=\"1.0.0\"\ndisplay_name=\"Demo\"\nsource=\"thirdparty\"\n\n"
     "desktop_uidir=\"ui\"\ndesktop_applaunchname=\"demo.Application\"\n"},
    {"cmd/main", "#!/bin/sh\n"},
    {"cmd/install_init", ""},
    {"cmd/install_callback", ""},
    {"cmd/uninstall_init", ""},
    {"cmd/uninstall_callback", ""},
    {"cmd/upgrade_init", ""},
    {"cmd/upgrade_callback", ""},
    {"config/privilege", R"({"defaults": {"run-as": "package"}})"},
    {"config/resource", R"({"data-share": {"shares": [{"name": "demo"}]}})"},
    {"ICON.PNG", "icon"},
    {"ICON_256.PNG", "icon256"},
    {"wizard/", ""},
    {"app/server/demo", "binary"},
    {"app/ui/config", R"({".url": {"demo.Application": {"title": "Demo", "port": "8080", "url": "/"}}})"},
    {"app/ui/images/icon_64.png", "64"},
    {"README", "not packaged"},
    {"old.ozb", "not packaged"},
};

inline const std::string kSuccess =
    "Verifying files...\n"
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
