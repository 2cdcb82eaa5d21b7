// The program's run: the interrupt handlers, the shell guard, then the command tree with the real
// handlers and streams, and a check that standard output took everything.
#include "cmd/execute.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include "cmd/build/build.h"
#include "cmd/create/create.h"
#include "cmd/root.h"
#include "cmd/shell_guard.h"
#include "cmd/tree.h"
#include "util/exception_text.h"
#include "vardoutil/interrupt.h"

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

int runCommandLine(int argc, char** argv) {
  if (refuseShellStart()) return 1;
  std::unique_ptr<Command> root = NewRootCommand(build::run, create::run);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return Run(*root, args, std::cout, std::cerr);
}

// Output that could not be written is a failure, reported once the work is done, as the core utilities
// report it; what the run made (a package, a project) stays.
int checkStandardOutput(int status) {
  errno = 0;
  const bool flushed = std::cout.flush() && std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout)) return status;
  if (error == 0) {
    // An earlier write failed and its reason is gone: the utilities then name no reason either.
    std::fputs("ostrel: write error\n", stderr);
  } else {
    std::fprintf(stderr, "ostrel: write error: %s\n", std::strerror(error));
  }
  return 1;
}

}  // namespace

int Execute(int argc, char** argv) {
  vardoutil::InstallInterruptHandlers();
  UseBinaryStandardStreams();
  int status = 1;
  try {
    status = runCommandLine(argc, argv);
  } catch (...) {
    // The handlers catch their own; this is the command tree running out of memory.
    try {
      std::fprintf(stderr, "ostrel: %s\n", util::CurrentExceptionReason().c_str());
    } catch (...) {
      std::fputs("ostrel: out of memory\n", stderr);
    }
  }
  status = checkStandardOutput(status);
  vardoutil::AwaitArrivedInterrupt();
  return status;
}

}  // namespace cmd
