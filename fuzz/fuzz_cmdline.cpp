// Fuzzes the command tree and flag parser with arbitrary argument vectors (the input's NUL bytes separate
// the words). Stand-in handlers record the call, so no command does its real work. Every run must end in
// exactly one of three ways: a handler call with nothing printed, one command's whole help on standard
// output, or a command-line error on standard error whose "Error:" line is repeated after the details.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/root.h"
#include "testing/expected_help.h"
#include "cmd/tree.h"

namespace {

struct Call {
  std::vector<std::string> positional;
  std::vector<std::string> textValues;  // "directory" and "template"; empty for the command without it
  bool help = false;
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

std::vector<std::string> splitWords(std::string_view input) {
  std::vector<std::string> words;
  if (input.empty()) return words;
  for (std::size_t nul = input.find('\0'); nul != std::string_view::npos; nul = input.find('\0')) {
    words.emplace_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  words.emplace_back(input);
  return words;
}

bool isOneOf(const std::string& text, std::initializer_list<const std::string*> choices) {
  for (const std::string* choice : choices) {
    if (text == *choice) return true;
  }
  return false;
}

// The handler receives the words that were not flags or their values, in their order on the line.
bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::size_t next = 0;
  for (const std::string& word : whole) {
    if (next < part.size() && part[next] == word) ++next;
  }
  return next == part.size();
}

// A text flag holds its default or text typed on the line.
bool isTypedOrDefault(const std::string& value, const std::vector<std::string>& words) {
  if (value.empty() || value == "." || value == "native") return true;
  for (const std::string& word : words) {
    if (word.find(value) != std::string::npos) return true;
  }
  return false;
}

// "Error: <message>\n", the details, and the same "Error:" text again; the details are a usage text followed
// by an empty line, or the hint that follows an unknown command.
bool isCommandLineError(const std::string& err) {
  const std::string hint = "Run 'ostrel --help' for usage.\n";
  for (const std::string& details : {test_support::kRootUsage + "\n", test_support::kBuildUsage + "\n",
                                     test_support::kCreateUsage + "\n", hint}) {
    if (err.size() < details.size() || (err.size() - details.size()) % 2 != 0) continue;
    const std::size_t half = (err.size() - details.size()) / 2;
    const std::string_view text(err);
    const std::string_view first = text.substr(0, half);
    if (first.starts_with("Error: ") && first.ends_with('\n') && text.substr(half, details.size()) == details &&
        text.substr(half + details.size()) == first) {
      return true;
    }
  }
  return false;
}

void checkOutcome(const std::vector<std::string>& words, int status, const std::string& out, const std::string& err,
                  const std::optional<Call>& call) {
  if (call) {
    if (status != 0 || !out.empty() || !err.empty()) fail("a handler call printed or failed");
    if (call->help) fail("a handler ran for a help request");
    if (!isSubsequence(call->positional, words)) fail("positional arguments not taken from the line in order");
    for (const std::string& value : call->textValues) {
      if (!isTypedOrDefault(value, words)) fail("flag value neither typed nor a default");
    }
    return;
  }
  if (status == 0) {
    using namespace test_support;
    if (!err.empty() || !isOneOf(out, {&kRootHelp, &kBuildHelp, &kCreateHelp})) fail("status 0 without whole help");
    return;
  }
  if (status != 1 || !out.empty() || !isCommandLineError(err)) fail("malformed command-line error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = splitWords(std::string_view(reinterpret_cast<const char*>(data), size));
  std::optional<Call> call;
  auto record = [&call](const cmd::Command& command, const std::vector<std::string>& positional) {
    if (call) fail("two handler calls");
    call = Call{positional, {command.TextFlag("directory"), command.TextFlag("template")}, command.BoolFlag("help")};
    return true;
  };
  const auto root = cmd::NewRootCommand(record, record);
  std::ostringstream out;
  std::ostringstream err;
  const int status = cmd::Run(*root, words, out, err);
  checkOutcome(words, status, out.str(), err.str(), call);
  return 0;
}
