// Help and usage texts, laid out as users of the tool know them from every command.
#include "cmd/help.h"

#include <algorithm>

#include "util/format.h"

namespace cmd {
namespace {

// Builds the help from the inside out: flag and command rows are measured first, then padded to a
// common width, and UsageText joins the blocks. Sections with nothing to list are left out. Each
// section brings its own leading line breaks and ends without one, so UsageText adds the single
// final newline. Widths count bytes.
constexpr std::size_t kMinNameWidth = 11;
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string trimRight(std::string text) {
  // For empty or all-blank text the search gives npos, and npos + 1 wraps to 0, so everything is
  // erased.
  text.erase(text.find_last_not_of(kWhiteSpace) + 1);
  return text;
}

std::string padRight(std::string text, std::size_t width) {
  // Without the check, a text longer than the width would make the unsigned subtraction wrap to a
  // huge count.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string useLine(const Command& command) {
  std::string line = command.Parent() ? command.Parent()->CommandPath() + " " + command.Use() : command.Use();
  // A use text that places "[flags]" itself, such as "run [flags] file", does not get a second
  // one.
  if (!command.ListedFlags().empty() && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

std::string flagLeftPart(const Flag& flag) {
  // Six spaces stand in for "  -x, ", so the long names line up with or without a shorthand.
  std::string left = flag.shorthand ? std::string("  -") + flag.shorthand + ", --" + flag.name
                                    : "      --" + flag.name;
  if (flag.type == FlagType::kText) left += " string";
  return left;
}

std::string flagUsage(const Flag& flag) {
  std::string usage = flag.usage;
  // Only defaults that tell the reader something are shown: an empty text or a false boolean adds
  // no note.
  if (flag.type == FlagType::kText && !flag.defaultValue.empty()) {
    usage += util::Format(" (default %q)", flag.defaultValue);
  } else if (flag.type == FlagType::kBool && flag.defaultValue != "false") {
    usage += util::Format(" (default %s)", flag.defaultValue);
  }
  return usage;
}

std::string flagBlock(const std::vector<const Flag*>& flags) {
  std::size_t width = 0;
  for (const Flag* flag : flags) width = std::max(width, flagLeftPart(*flag).size());
  std::string block;
  // The widest left part is followed by three spaces: "  -o, --out string" has 18 characters, so
  // every usage starts after 21.
  for (const Flag* flag : flags) block += padRight(flagLeftPart(*flag), width + 3) + flagUsage(*flag) + "\n";
  return trimRight(std::move(block));
}

std::string commandBlock(const std::vector<const Command*>& commands) {
  // Short names share an 11-wide column, and a longer name widens it for all rows.
  std::size_t width = kMinNameWidth;
  for (const Command* command : commands) width = std::max(width, command->Name().size());
  std::string block;
  for (const Command* command : commands) {
    block += "\n  " + padRight(command->Name(), width) + " " + command->ShortText();
  }
  return block;
}

}  // namespace

std::string UsageText(const Command& command) {
  const std::vector<const Command*> commands = command.ListedCommands();
  const std::vector<const Flag*> flags = command.ListedFlags();
  std::string text = "Usage:";
  if (command.HasHandler()) text += "\n  " + useLine(command);
  if (!commands.empty()) text += "\n  " + command.CommandPath() + " [command]";
  if (!commands.empty()) text += "\n\nAvailable Commands:" + commandBlock(commands);
  if (!flags.empty()) text += "\n\nFlags:\n" + flagBlock(flags);
  if (!commands.empty()) {
    text += util::Format("\n\nUse \"%s [command] --help\" for more information about a command.",
                         command.CommandPath());
  }
  return text + "\n";
}

std::string HelpText(const Command& command) {
  const std::string& description = command.LongText().empty() ? command.ShortText() : command.LongText();
  // Trimming first leaves exactly one blank line before the usage, however the description ends.
  return trimRight(description) + "\n\n" + UsageText(command);
}

}  // namespace cmd
