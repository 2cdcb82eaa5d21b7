// Reading a child's two output descriptors at once, on POSIX hosts.
#pragma once

#include <string>

namespace cli {

// Reads both descriptors as data arrives until each ends (or fails, as a pseudo-terminal's master does
// once its last slave is closed), so that a child filling one never blocks while we wait on the other.
// A descriptor of -1 is left out. Closes what it reads.
void DrainBoth(int firstFd, std::string& first, int secondFd, std::string& second);

}  // namespace cli
