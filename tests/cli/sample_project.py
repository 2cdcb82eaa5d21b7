"""The smallest project that builds, with a desktop UI, as the Python tests write it (sample_project.h is the
C++ tests' own)."""

MANIFEST = ('appname="demo"\nversion="1.0.0"\ndisplay_name="Demo"\nsource="thirdparty"\n\n'
            'desktop_uidir="{uidir}"\ndesktop_applaunchname="demo.Application"\n')
UI_CONFIG = '{".url": {"demo.Application": {"title": "Demo", "port": "8080", "url": "/"}}}'
# Names to contents; a name ending in "/" is an empty directory.
PROJECT = {
    "manifest": MANIFEST.format(uidir="ui"),
    "cmd/main": "#!/bin/sh\n",
    "cmd/install_init": "", "cmd/install_callback": "",
    "cmd/uninstall_init": "", "cmd/uninstall_callback": "",
    "cmd/upgrade_init": "", "cmd/upgrade_callback": "",
    "config/privilege": '{"defaults": {"run-as": "package"}}',
    "config/resource": '{"data-share": {"shares": [{"name": "demo"}]}}',
    "ICON.PNG": "icon", "ICON_256.PNG": "icon256",
    "wizard/": None,
    "app/server/demo": "binary",
    "app/ui/config": UI_CONFIG,
    "app/ui/images/icon_64.png": "64",
}
