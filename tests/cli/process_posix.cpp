// Running a program with both output streams captured, on POSIX hosts.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "tests/cli/drain_posix.h"
#include "tests/cli/harness.h"

namespace cli {
namespace {


// The code forks a child whose output streams feed pipes, drains those pipes until both end, then
// reaps the child and turns its wait status into an Outcome. RunProgram and RunWithReaderGone both
// go through runCapturing, with execChild running in the child and DrainBoth in the parent.
// Draining comes before waitpid, because a child blocked on a full pipe would never exit.
[[noreturn]] void execChild(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& workingDirectory, int outFd, int errFd) {
  // As a shell starts it, whatever the test runner does with the signal: ignored, it would hide a program
  // that a closed pipe kills.
  signal(SIGPIPE, SIG_DFL);
  const int nullFd = open("/dev/null", O_RDONLY);
  // The copies dup2 makes lack close-on-exec, so streams 0 to 2 survive execv while the original
  // pipe descriptors close.
  if (nullFd < 0 || dup2(nullFd, 0) < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(126);
  if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached only when execv fails; 127 tells that apart from the setup failures' 126. _exit keeps
  // the child from flushing buffers copied from the test runner.
  _exit(127);
}

}  // namespace

void DrainBoth(int firstFd, std::string& first, int secondFd, std::string& second) {
  // poll skips negative descriptors, so -1 serves both for a stream left out and for one that has
  // ended.
  std::array<pollfd, 2> fds{{{firstFd, POLLIN, 0}, {secondFd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&first, &second};
  int open = (firstFd >= 0 ? 1 : 0) + (secondFd >= 0 ? 1 : 0);
  while (open > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up may come alone, and only the read's
      // 0 retires the stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

std::string HostPath(const std::string& builtPath) { return builtPath; }

namespace {

bool sendsTo(GoneReader gone, int stream) {
  return gone == GoneReader::kBoth || (stream == 1 ? gone == GoneReader::kOutput : gone == GoneReader::kError);
}

// Runs program with both output streams captured, except those that gone (when set) puts on a pipe whose
// reader has already gone.
Outcome runCapturing(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workingDirectory, std::optional<GoneReader> gone) {
  Outcome outcome;
  int outPipe[2];
  int errPipe[2];
  int deadPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(deadPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return outcome;
  }
  // Closed before the fork, so that no process holds a read end and the child's first write there
  // raises SIGPIPE.
  close(deadPipe[0]);
  const int outFd = gone && sendsTo(*gone, 1) ? deadPipe[1] : outPipe[1];
  const int errFd = gone && sendsTo(*gone, 2) ? deadPipe[1] : errPipe[1];
  const pid_t pid = fork();
  if (pid == 0) execChild(program, args, workingDirectory, outFd, errFd);
  // While the parent held a write end, DrainBoth would never see the end of that pipe.
  close(outPipe[1]);
  close(errPipe[1]);
  close(deadPipe[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(outPipe[0]);
    close(errPipe[0]);
    return outcome;
  }
  DrainBoth(outPipe[0], outcome.out, errPipe[0], outcome.err);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3; death by SIGTERM (15) gives 143.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

}  // namespace

Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& workingDirectory) {
  return runCapturing(program, args, workingDirectory, std::nullopt);
}

Outcome RunWithReaderGone(GoneReader gone, const std::vector<std::string>& args,
                          const std::filesystem::path& workingDirectory, const std::filesystem::path& tmp) {
  // env sets TMPDIR for the child alone, then replaces itself with ostrel, so the status is
  // ostrel's own.
  std::vector<std::string> command = {"TMPDIR=" + tmp.string(), BinaryPath()};
  command.insert(command.end(), args.begin(), args.end());
  return runCapturing("/usr/bin/env", command, workingDirectory, gone);
}

}  // namespace cli
