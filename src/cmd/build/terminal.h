// Standard error as the terminal that the progress line is drawn on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cmd::build {

// A console or terminal, not a file or a pipe.
bool StderrIsTerminal();

// Its width in columns, asked anew at each call; 0 when it does not say.
std::size_t StderrColumns();

// The bytes that replace the line last drawn (previousWidth characters wide) by text, leaving nothing
// of it behind; with empty text they erase it.
std::string RedrawLine(std::string_view text, std::size_t previousWidth);

}  // namespace cmd::build
