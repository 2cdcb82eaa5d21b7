// Suggestions for a mistyped command word.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/command.h"

namespace cmd {

// Edits (insertions, deletions, substitutions of bytes) that turn one text into the other.
std::size_t LevenshteinDistance(std::string_view from, std::string_view to);

// Names of the listed subcommands within two edits of the word, or starting with it, ignoring ASCII case;
// in order of name.
std::vector<std::string> SuggestionsFor(const Command& parent, std::string_view word);

}  // namespace cmd
