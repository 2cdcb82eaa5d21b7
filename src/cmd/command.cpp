// The command record: definition, stored flag values and the lookups the parser and help need.
#include "cmd/command.h"

#include <algorithm>
#include <ostream>

#include "cmd/help.h"
#include "util/output.h"

namespace cmd {

Command::Command(std::string use, std::string shortText, std::string longText, Handler handler)
    : use_(std::move(use)),
      shortText_(std::move(shortText)),
      longText_(std::move(longText)),
      handler_(std::move(handler)) {}

// The stored value starts as a copy of the default, so a lookup before or without parsing returns
// the default.
void Command::AddTextFlag(std::string name, char shorthand, std::string defaultValue, std::string usage) {
  // Copied before the braces below, which are evaluated left to right: defaultValue is moved from
  // before value is initialised.
  std::string value = defaultValue;
  flags_.push_back(Flag{std::move(name), shorthand, FlagType::kText, std::move(defaultValue), std::move(usage),
                        false, std::move(value)});
}

void Command::AddBoolFlag(std::string name, char shorthand, std::string usage, bool hidden) {
  flags_.push_back(Flag{std::move(name), shorthand, FlagType::kBool, "false", std::move(usage), hidden, "false"});
}

// The child keeps a plain pointer to this command. The returned reference survives later
// additions, because the vector moves owning pointers and not the commands themselves.
Command& Command::AddCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  commands_.push_back(std::move(child));
  return *commands_.back();
}

// An unknown name yields an empty text, and a boolean flag yields "true" or "false", as the type
// is not checked.
std::string Command::TextFlag(std::string_view name) const {
  const Flag* flag = FindFlag(name);
  return flag ? flag->value : std::string();
}

bool Command::BoolFlag(std::string_view name) const {
  const Flag* flag = FindFlag(name);
  return flag && flag->type == FlagType::kBool && flag->value == "true";
}

void Command::PrintHelp() const {
  // Only the root's stream is consulted, so SetOutput takes effect when called on the root.
  std::ostream* out = root().out_;
  if (out) {
    *out << HelpText(*this) << std::flush;
  } else {
    util::WriteStdout(HelpText(*this));
  }
}

void Command::SetOutput(std::ostream& out) { out_ = &out; }

// Without a space, find returns npos and the whole use line is the name.
std::string Command::Name() const { return use_.substr(0, use_.find(' ')); }

std::string Command::CommandPath() const {
  return parent_ ? parent_->CommandPath() + " " + Name() : Name();
}

// Recurses with ListedCommands down the tree; a group without a handler disappears once nothing
// below it is listed.
bool Command::IsListed() const {
  if (use_.empty()) return false;
  return HasHandler() || !ListedCommands().empty();
}

std::vector<const Command*> Command::ListedCommands() const {
  std::vector<const Command*> listed;
  for (const auto& command : commands_) {
    if (command->IsListed()) listed.push_back(command.get());
  }
  std::ranges::sort(listed, {}, [](const Command* command) { return command->Name(); });
  return listed;
}

// The pointers lead into flags_ and hold only until another flag is added.
std::vector<const Flag*> Command::ListedFlags() const {
  std::vector<const Flag*> listed;
  for (const Flag& flag : flags_) {
    if (!flag.hidden) listed.push_back(&flag);
  }
  std::ranges::sort(listed, {}, &Flag::name);
  return listed;
}

Command* Command::FindCommand(std::string_view name) const {
  for (const auto& command : commands_) {
    if (command->Name() == name) return command.get();
  }
  return nullptr;
}

Flag* Command::FindFlag(std::string_view name) {
  auto found = std::ranges::find(flags_, name, &Flag::name);
  return found == flags_.end() ? nullptr : &*found;
}

const Flag* Command::FindFlag(std::string_view name) const { return const_cast<Command*>(this)->FindFlag(name); }

Flag* Command::FindShorthand(char shorthand) {
  // Zero marks a flag without a shorthand, so searching for it would match the first long-only
  // flag.
  if (shorthand == 0) return nullptr;
  auto found = std::ranges::find(flags_, shorthand, &Flag::shorthand);
  return found == flags_.end() ? nullptr : &*found;
}

const Command& Command::root() const { return parent_ ? parent_->root() : *this; }

}  // namespace cmd
