// A command of the tree: its texts, flags and their stored values, subcommands and handler.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cmd {

class Command;

// Returns whether the command succeeded; the tree turns a failure into exit status 1.
using Handler = std::function<bool(const Command& command, const std::vector<std::string>& args)>;

enum class FlagType { kText, kBool };

struct Flag {
  std::string name;
  char shorthand = 0;  // 0 when the flag has only its long form
  FlagType type = FlagType::kText;
  std::string defaultValue;  // a boolean's is "false"
  std::string usage;
  bool hidden = false;
  std::string value;  // what parsing stored, starting from the default; a boolean's is "true" or "false"
};

class Command {
 public:
  // The name is the use line's text before its first space.
  Command(std::string use, std::string shortText, std::string longText, Handler handler = {});
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  void AddTextFlag(std::string name, char shorthand, std::string defaultValue, std::string usage);
  void AddBoolFlag(std::string name, char shorthand, std::string usage, bool hidden = false);
  Command& AddCommand(std::unique_ptr<Command> child);

  std::string TextFlag(std::string_view name) const;
  bool BoolFlag(std::string_view name) const;
  // Prints the command's help on the tree's standard output, exactly as --help would.
  void PrintHelp() const;
  // Where PrintHelp writes, for the whole tree; standard output unless a run says otherwise.
  void SetOutput(std::ostream& out);

  std::string Name() const;
  // The root's name and the names down to this command, separated by spaces: "ostrel build".
  std::string CommandPath() const;
  const std::string& Use() const { return use_; }
  const std::string& ShortText() const { return shortText_; }
  const std::string& LongText() const { return longText_; }
  const Handler& GetHandler() const { return handler_; }
  bool HasHandler() const { return static_cast<bool>(handler_); }
  const Command* Parent() const { return parent_; }

  // Shown in the parent's list: not hidden, and either runnable or a parent of listed commands.
  bool IsListed() const;
  // Listed subcommands in order of name.
  std::vector<const Command*> ListedCommands() const;
  // Flags shown in help, in order of long name.
  std::vector<const Flag*> ListedFlags() const;
  // The subcommand with exactly this name, or null.
  Command* FindCommand(std::string_view name) const;
  Flag* FindFlag(std::string_view name);
  const Flag* FindFlag(std::string_view name) const;
  Flag* FindShorthand(char shorthand);

 private:
  const Command& root() const;

  std::string use_;
  std::string shortText_;
  std::string longText_;
  Handler handler_;
  Command* parent_ = nullptr;
  std::ostream* out_ = nullptr;
  std::vector<std::unique_ptr<Command>> commands_;
  std::vector<Flag> flags_;
};

}  // namespace cmd
