// The smallest project that passes every check and builds: a manifest with a desktop UI, the lifecycle
// scripts, valid descriptors, the icons and a payload with its UI entries.
#pragma once

#include <vector>

#include "testing/files.h"

namespace test_support {

inline const std::vector<Node> kValidProject = {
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
};

}  // namespace test_support
