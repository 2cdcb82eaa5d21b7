// The progress line's terminal on POSIX: any terminal understands erase-to-end-of-line.
#include <unistd.h>

#include "cmd/build/terminal.h"

namespace cmd::build {

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::string RedrawLine(std::string_view text, std::size_t /*previousWidth*/) {
  return "\r" + std::string(text) + "\033[K";
}

}  // namespace cmd::build
