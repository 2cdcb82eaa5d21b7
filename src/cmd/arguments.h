// The command line's words after the program's name, as the UTF-8 that the program works in: the one
// place where the host's form of the command line becomes the program's.
#pragma once

#include <string>
#include <vector>

namespace cmd {

// POSIX hosts: the bytes as they are.
std::vector<std::string> Arguments(int argc, char** argv);

#ifdef _WIN32
// Windows: the UTF-16 words of wmain. A surrogate without its partner becomes U+FFFD.
std::vector<std::string> Arguments(int argc, wchar_t** argv);
#endif

}  // namespace cmd
