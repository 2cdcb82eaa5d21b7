// The smallest project that builds, with a desktop UI, and what a successful build prints for it.
#pragma once

#include <string>
#include <vector>

#include "testing/files.h"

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

}  // namespace cli
