// The command line's words from wmain's argv, converted from UTF-16.
#include "cmd/arguments.h"
#include "util/utf16.h"

namespace cmd {

std::vector<std::string> Arguments(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(util::Utf16ToUtf8(std::wstring_view(argv[i])));
  return words;
}

}  // namespace cmd
