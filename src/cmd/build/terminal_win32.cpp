// The progress line's console on Windows. An older console prints escape sequences as they are, and
// turning them on would change the user's console after we are gone, so the rest of the line is blanked
// with spaces instead.
#include <windows.h>

#include "cmd/build/terminal.h"

namespace cmd::build {

bool StderrIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// The buffer's width, not the window's: a line wraps where the buffer ends.
std::size_t StderrColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) || info.dwSize.X <= 0) return 0;
  return static_cast<std::size_t>(info.dwSize.X);
}

std::string RedrawLine(std::string_view text, std::size_t previousWidth) {
  std::string bytes = "\r" + std::string(text);
  if (previousWidth > text.size()) bytes.append(previousWidth - text.size(), ' ');
  if (text.empty()) bytes += '\r';
  return bytes;
}

}  // namespace cmd::build
