// Windows: writing UTF-8 text to a handle in the form its kind shows correctly.
#pragma once

#include <windows.h>

#include <string_view>

#include "util/error.h"
#include "util/utf16.h"

namespace util {

// A console is given UTF-16 through WriteConsoleW, so it shows every character whatever its code page;
// anything else (a pipe, a file) gets the UTF-8 bytes unchanged, as on every other host.
class HandleWriter {
 public:
  explicit HandleWriter(HANDLE handle);

  Result<> Write(std::string_view text);
  bool WritesToConsole() const { return console_; }

 private:
  Result<> writeConsole(std::string_view text);
  Result<> writeFile(std::string_view text);

  HANDLE handle_;
  bool console_;
  Utf8PieceConverter converter_;
};

}  // namespace util
