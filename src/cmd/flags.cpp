// The flag parser. A help request ends parsing at once, so later faults on the line do not hide the help.
#include "cmd/flags.h"

#include <array>
#include <string_view>

#include "util/format.h"
#include "util/utf8.h"

namespace cmd {
namespace {

enum class Step { kGoOn, kHelp };

// The words of the command line not yet consumed.
class Cursor {
 public:
  explicit Cursor(const std::vector<std::string>& args) : args_(args) {}
  bool Done() const { return next_ == args_.size(); }
  const std::string& Take() { return args_[next_++]; }

 private:
  const std::vector<std::string>& args_;
  std::size_t next_ = 0;
};

std::string displayName(const Flag& flag) {
  return flag.shorthand ? util::Format("-%s, --%s", std::string(1, flag.shorthand), flag.name)
                        : "--" + flag.name;
}

util::Result<> store(Flag& flag, std::string_view value) {
  if (flag.type == FlagType::kText) {
    flag.value = value;
    return {};
  }
  auto parsed = ParseBool(value);
  if (!parsed) {
    return util::Fail(util::Format("invalid argument %q for %q flag: %v", value, displayName(flag), parsed.error()));
  }
  flag.value = *parsed ? "true" : "false";
  return {};
}

// "--name", "--name=value" or "--name value"; the word is known to start with "--" and to be longer.
util::Result<> parseLong(Command& command, const std::string& word, Cursor& rest) {
  std::string_view name = std::string_view(word).substr(2);
  if (name.front() == '-' || name.front() == '=') return util::Fail(util::Format("bad flag syntax: %s", word));
  const std::size_t equals = name.find('=');
  Flag* flag = command.FindFlag(name.substr(0, equals));
  if (!flag) return util::Fail(util::Format("unknown flag: --%s", name.substr(0, equals)));
  if (equals != std::string_view::npos) return store(*flag, name.substr(equals + 1));
  if (flag->type == FlagType::kBool) return store(*flag, "true");
  if (rest.Done()) return util::Fail(util::Format("flag needs an argument: %s", word));
  return store(*flag, rest.Take());
}

// One or more joined one-letter flags after a single dash; a flag that needs a value takes the rest of the
// word (after an optional "=") or else the next word.
util::Result<Step> parseShort(Command& command, const std::string& word, Cursor& rest) {
  std::string_view letters = std::string_view(word).substr(1);
  while (!letters.empty()) {
    const char letter = letters.front();
    Flag* flag = command.FindShorthand(letter);
    if (!flag && letter == 'h') return Step::kHelp;
    if (!flag) {
      // Shorthands are ASCII, but a mistyped letter may not be: name it whole.
      return util::Fail(util::Format("unknown shorthand flag: %q in -%s", util::DecodeRune(letters).rune, letters));
    }
    const std::string_view after = letters.substr(1);
    if (after.starts_with('=')) {
      TRY(store(*flag, after.substr(1)));
      return Step::kGoOn;
    }
    if (flag->type == FlagType::kBool) {
      TRY(store(*flag, "true"));
      letters = after;
      continue;
    }
    if (!after.empty()) {
      TRY(store(*flag, after));
      return Step::kGoOn;
    }
    if (rest.Done()) return util::Fail(util::Format("flag needs an argument: %q in -%s", letter, letters));
    TRY(store(*flag, rest.Take()));
    return Step::kGoOn;
  }
  return Step::kGoOn;
}

}  // namespace

util::Result<bool> ParseBool(std::string_view text) {
  constexpr std::array<std::string_view, 6> kTrue{"1", "t", "T", "true", "TRUE", "True"};
  constexpr std::array<std::string_view, 6> kFalse{"0", "f", "F", "false", "FALSE", "False"};
  for (std::string_view spelling : kTrue) {
    if (text == spelling) return true;
  }
  for (std::string_view spelling : kFalse) {
    if (text == spelling) return false;
  }
  return util::Fail(util::Format("parsing %q: invalid syntax", text));
}

util::Result<ParsedArgs> ParseFlags(Command& command, const std::vector<std::string>& args) {
  ParsedArgs parsed;
  Cursor rest(args);
  while (!rest.Done()) {
    const std::string& word = rest.Take();
    if (word == "--") {
      while (!rest.Done()) parsed.positional.push_back(rest.Take());
      break;
    }
    if (word.size() < 2 || word.front() != '-') {
      parsed.positional.push_back(word);
    } else if (word[1] == '-') {
      TRY(parseLong(command, word, rest));
    } else {
      TRY_ASSIGN(const Step step, parseShort(command, word, rest));
      if (step == Step::kHelp) {
        parsed.helpRequested = true;
        return parsed;
      }
    }
  }
  parsed.helpRequested = command.BoolFlag("help");
  return parsed;
}

}  // namespace cmd
