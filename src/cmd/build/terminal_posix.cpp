// The progress line's terminal on POSIX: any terminal understands erase-to-end-of-line.
#include <sys/ioctl.h>
#include <unistd.h>

#include "cmd/build/terminal.h"

namespace cmd::build {

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::size_t StderrColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

std::string RedrawLine(std::string_view text, std::size_t /*previousWidth*/) {
  return "\r" + std::string(text) + "\033[K";
}

}  // namespace cmd::build
