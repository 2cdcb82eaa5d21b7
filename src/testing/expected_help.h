// The help and usage texts the command tree must print, byte for byte; shared by its unit and end-to-end tests.
#pragma once

#include <string>

namespace test_support {

inline const std::string kRootUsage =
    "Usage:\n"
    "  ostrel [command]\n"
    "\n"
    "Available Commands:\n"
    "  build       Build ozb file\n"
    "  create      Create an app project\n"
    "\n"
    "Use \"ostrel [command] --help\" for more information about a command.\n";
// The last two literals join into one line of output; the break between them is in the source
// only.
inline const std::string kBuildUsage =
    "Usage:\n"
    "  ostrel build [flags]\n"
    "\n"
    "Flags:\n"
    "  -d, --directory string   Directory of the application source, defaults to current directory "
    "(default \".\")\n";
inline const std::string kCreateUsage =
    "Usage:\n"
    "  ostrel create [appname] [flags]\n"
    "\n"
    "Flags:\n"
    "  -t, --template string   application type, native or docker (default \"native\")\n"
    "  -w, --without-ui        application which has no browser ui config (default false)\n";
// The help texts copy the usage strings while they are initialized, so the usage strings must stay
// defined above them. The version is part of the expected text and has to change with the
// program's.
inline const std::string kRootHelp =
    "Command-line utility for creating and packing application for Orvix.\nVersion 1.2.3\n\n" + kRootUsage;
inline const std::string kBuildHelp =
    "Build command (ostrel build) will package the application source into an ozb file.\n\n" + kBuildUsage;
// The first sentence has no full stop, unlike kBuildHelp's; the match is exact, so adding one here
// alone breaks it.
inline const std::string kCreateHelp = "Create command (ostrel create) will create an application directory\n\n" + kCreateUsage;

}  // namespace test_support
