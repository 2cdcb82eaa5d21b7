// The program's run: the shell guard, then the command tree with the real handlers and streams.
#include "cmd/execute.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "cmd/build/build.h"
#include "cmd/create/create.h"
#include "cmd/root.h"
#include "cmd/shell_guard.h"
#include "cmd/tree.h"

namespace cmd {
namespace {

constexpr auto kShellNoticeDelay = std::chrono::seconds(5);

// A double-click from the desktop opens a console that closes as soon as we exit: leave time to read why.
bool refuseShellStart() {
  if (ParentProcessName() != "explorer.exe") return false;
  std::cerr << "This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n" << std::flush;
  std::this_thread::sleep_for(kShellNoticeDelay);
  return true;
}

}  // namespace

int Execute(int argc, char** argv) {
  UseBinaryStandardStreams();
  if (refuseShellStart()) return 1;
  std::unique_ptr<Command> root = NewRootCommand(build::run, create::run);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = Run(*root, args, std::cout, std::cerr);
  std::cout.flush();
  return status;
}

}  // namespace cmd
