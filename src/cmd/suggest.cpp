// Suggestions for a mistyped command word, by edit distance or prefix.
#include "cmd/suggest.h"

#include <algorithm>
#include <numeric>

#include "util/text.h"

namespace cmd {
namespace {

// Compares the typed word with each listed name in lower case and offers those that are close or
// that it begins. The limit counts single-byte edits, so two swapped letters ("biuld") already use
// it up.
constexpr std::size_t kMaxDistance = 2;

}  // namespace

std::size_t LevenshteinDistance(std::string_view from, std::string_view to) {
  // One row of the classic table at a time.
  std::vector<std::size_t> row(to.size() + 1);
  // Row zero: reaching the first j bytes from an empty text takes j insertions.
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= from.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t substitution = diagonal + (from[i - 1] == to[j - 1] ? 0 : 1);
      // Keeps the previous row's value before it is overwritten; the next column needs it as its
      // diagonal.
      diagonal = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, substitution});
    }
  }
  return row[to.size()];
}

std::vector<std::string> SuggestionsFor(const Command& parent, std::string_view word) {
  const std::string typed = util::ToLowerAscii(word);
  std::vector<std::string> suggestions;
  for (const Command* command : parent.ListedCommands()) {
    const std::string name = util::ToLowerAscii(command->Name());
    // An empty word is a prefix of every name, so it suggests all listed commands.
    if (LevenshteinDistance(typed, name) <= kMaxDistance || name.starts_with(typed)) {
      suggestions.push_back(command->Name());
    }
  }
  return suggestions;
}

}  // namespace cmd
