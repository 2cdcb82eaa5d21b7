// A command of the tree as its handler sees it: the flag values the tree stored and its help text.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cmd {

class Command {
 public:
  std::string TextFlag(std::string_view name) const;
  bool BoolFlag(std::string_view name) const;
  // Prints the command's help on standard output, exactly as --help would.
  void PrintHelp() const;
};

// Returns whether the command succeeded; the tree turns a failure into exit status 1.
using Handler = std::function<bool(const Command& command, const std::vector<std::string>& args)>;

}  // namespace cmd
