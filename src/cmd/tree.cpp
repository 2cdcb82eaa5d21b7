// Running a command line through the tree. A command-line error is reported with its details, and its
// "Error:" line is repeated as the program's last line.
#include "cmd/tree.h"

#include <optional>
#include <ostream>

#include "cmd/flags.h"
#include "cmd/help.h"
#include "cmd/suggest.h"
#include "util/format.h"

namespace cmd {
namespace {

bool isRootBool(Command& root, std::string_view name) {
  const Flag* flag = root.FindFlag(name);
  return flag && flag->type == FlagType::kBool;
}

// The first word that is neither a flag nor a flag's value. The root cannot know the flags of the
// command still to be chosen, so any "--name" or "-x" without "=" that is not one of its own booleans is
// taken to carry a value.
std::optional<std::size_t> findCommandWord(Command& root, const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") return std::nullopt;
    if (!word.starts_with('-')) return i;
    if (word.find('=') != std::string::npos) continue;
    if (word.starts_with("--")) {
      if (!isRootBool(root, word.substr(2))) ++i;
    } else if (word.size() == 2) {
      const Flag* flag = root.FindShorthand(word[1]);
      if (!flag || flag->type != FlagType::kBool) ++i;
    }
  }
  return std::nullopt;
}

std::string unknownCommandMessage(const Command& root, const std::string& word) {
  std::string suggestions;
  for (const std::string& name : SuggestionsFor(root, word)) suggestions += util::Format("\t%v\n", name);
  if (!suggestions.empty()) suggestions = "\n\nDid you mean this?\n" + suggestions;
  return util::Format("unknown command %q for %q%s", word, root.CommandPath(), suggestions);
}

int fail(std::ostream& err, const std::string& message, const std::string& details) {
  err << "Error: " << message << "\n" << details << "Error: " << message << "\n" << std::flush;
  return 1;
}

}  // namespace

int Run(Command& root, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  root.SetOutput(out);
  Command* command = &root;
  std::vector<std::string> rest = args;
  if (const auto word = findCommandWord(root, args)) {
    command = root.FindCommand(args[*word]);
    if (!command) {
      return fail(err, unknownCommandMessage(root, args[*word]),
                  util::Format("Run '%v --help' for usage.\n", root.CommandPath()));
    }
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(*word));
  }
  auto parsed = ParseFlags(*command, rest);
  if (!parsed) return fail(err, parsed.error().Message(), UsageText(*command) + "\n");
  if (parsed->helpRequested || !command->HasHandler()) {
    out << HelpText(*command) << std::flush;
    return 0;
  }
  return command->GetHandler()(*command, parsed->positional) ? 0 : 1;
}

}  // namespace cmd
