/*
 * Runs shell command lines through a pipe: OutputLines and HaveTool both build on RunCommand,
 * which reads all the output before it collects the exit status.
 */
#include "testing/commands.h"

#include <cstdio>
#include <sstream>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace test_support {

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
#ifndef _WIN32
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.output.append(buffer, got);
  const int status = ::pclose(pipe);
  // A shell ended by a signal has no exit code and reads as -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
  (void)command;
#endif
  return result;
}

std::vector<std::string> OutputLines(const std::string& command) {
  std::vector<std::string> lines;
  std::istringstream output(RunCommand(command).output);
  for (std::string line; std::getline(output, line);) lines.push_back(line);
  return lines;
}

bool HaveTool(const std::string& name) {
  return !kWindows && RunCommand("command -v " + ShellQuote(name) + " >/dev/null").status == 0;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote
      // added and the string reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace test_support
