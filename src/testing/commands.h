// Running the independent tools (GNU tar, bsdtar, python3, gzip) that tests read our output with.
#pragma once

#include <string>
#include <vector>

namespace test_support {

inline constexpr bool kWindows =
#ifdef _WIN32
    true;
#else
    false;
#endif

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Runs a shell command line; under Windows there is no shell and the status stays -1.
CommandResult RunCommand(const std::string& command);
// The lines a command prints (standard error among them), each without its line break; a test that reads
// a listing compares these, and a failing command shows in them.
std::vector<std::string> OutputLines(const std::string& command);
// Whether a program is on PATH; tests that need it are skipped without it.
bool HaveTool(const std::string& name);
std::string ShellQuote(const std::string& text);

}  // namespace test_support
