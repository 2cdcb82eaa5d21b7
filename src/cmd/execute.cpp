// The program's run: closed pipes as write failures, the interrupt handlers, the shell guard, then the
// command tree with the real handlers and streams, and a check that standard output took everything.
#include "cmd/execute.h"

#include <chrono>
#include <ostream>
#include <thread>

#include "cmd/build/build.h"
#include "cmd/create/create.h"
#include "cmd/root.h"
#include "cmd/shell_guard.h"
#include "cmd/tree.h"
#include "util/exception_text.h"
#include "util/format.h"
#include "util/output.h"
#include "vardoutil/cleanup/interrupt.h"

namespace cmd {
namespace {

constexpr auto kShellNoticeDelay = std::chrono::seconds(5);

// A double-click from the desktop opens a console that closes as soon as we exit: leave time to read why.
bool refuseShellStart() {
  if (ParentProcessName() != "explorer.exe") return false;
  util::WriteStderr("This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n");
  std::this_thread::sleep_for(kShellNoticeDelay);
  return true;
}

int runCommandLine(const std::vector<std::string>& args) {
  if (refuseShellStart()) return 1;
  std::unique_ptr<Command> root = NewRootCommand(build::run, create::run);
  return Run(*root, args, util::StdoutStream(), util::StderrStream());
}

// Output that could not be written is a failure, reported once the work is done, as the core utilities
// report it; what the run made (a package, a project) stays.
int checkStandardOutput(int status) {
  util::StdoutStream().flush();
  util::StderrStream().flush();
  const std::optional<util::Error> failure = util::StdoutFailure();
  if (!failure) return status;
  util::WriteStderr(util::Format("ostrel: write error: %s\n", failure->Message()));
  return 1;
}

}  // namespace

int Execute(const std::vector<std::string>& args) {
  if (auto reserved = util::ReserveStandardStreams(); !reserved) {
    util::WriteStderr(util::Format("ostrel: %s\n", reserved.error().Message()));
    return 1;
  }
  util::ReportClosedPipesAsWriteFailures();
  vardoutil::InstallInterruptHandlers();
  int status = 1;
  try {
    status = runCommandLine(args);
  } catch (...) {
    // The handlers catch their own; this is the command tree running out of memory.
    try {
      util::WriteStderr("ostrel: " + util::CurrentExceptionReason() + "\n");
    } catch (...) {
      util::WriteStderr("ostrel: out of memory\n");
    }
  }
  status = checkStandardOutput(status);
  vardoutil::AwaitArrivedInterrupt();
  return status;
}

}  // namespace cmd
