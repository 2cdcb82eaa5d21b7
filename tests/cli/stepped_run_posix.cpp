// Running ostrel in slices from a test, with SIGSTOP and SIGCONT.
#include "tests/cli/stepped_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

// Runs one child process in slices and collects its outcome. The constructor forks a child that
// stops itself just before exec; Step, Resume, Interrupt and Finish then drive it with signals,
// and waitpid tells whether it stopped or ended. Both streams go into pipes, which are drained in
// one place once the child has been reaped. From then on ended_ blocks further signals, and the
// stored outcome answers later calls.
extern char** environ;

namespace cli {
namespace {

// The pointers borrow from texts, which must outlive them and stay unchanged; execve needs the
// closing null.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

// In the child: whatever the test runner ignored or blocked, the program starts as from a plain shell.
[[noreturn]] void execStopped(char* const* argv, char* const* env, const std::filesystem::path& work, int out,
                              int err) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, SIG_DFL);
  const int input = open("/dev/null", O_RDONLY);
  if (input < 0 || dup2(input, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(work.c_str()) != 0) {
    _exit(126);
  }
  // The parent's waitpid sees this stop, so exec happens only after the first SIGCONT.
  raise(SIGSTOP);
  execve(argv[0], argv, env);
  _exit(127);
}

}  // namespace

SteppedRun::SteppedRun(const std::vector<std::string>& args, const std::filesystem::path& work,
                       const std::filesystem::path& tmp) {
  start(args, work, tmp);
}

void SteppedRun::start(const std::vector<std::string>& args, const std::filesystem::path& work,
                       const std::filesystem::path& tmp) {
  std::vector<std::string> argTexts = {BinaryPath()};
  argTexts.insert(argTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts = {"TMPDIR=" + tmp.string()};
  for (char** var = environ; *var != nullptr; ++var) {
    // The inherited TMPDIR is dropped so that the entry above is the only one.
    if (std::strncmp(*var, "TMPDIR=", 7) != 0) envTexts.emplace_back(*var);
  }
  const std::vector<char*> argv = pointers(argTexts);
  const std::vector<char*> env = pointers(envTexts);
  int out[2];
  int err[2];
  // Close-on-exec drops the original pipe ends at exec, while the dup2 copies on 1 and 2 stay
  // open.
  if (pipe2(out, O_CLOEXEC) != 0) return fail("pipe");
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return fail("pipe");
  }
  out_ = out[0];
  err_ = err[0];
  const pid_t child = fork();
  if (child == 0) execStopped(argv.data(), env.data(), work, out[1], err[1]);
  // With a write end still open here, the reads in end() would never reach end of file.
  close(out[1]);
  close(err[1]);
  if (child < 0) return fail("fork");
  pid_ = child;
  int status = 0;
  if (waitpid(pid_, &status, WUNTRACED) != pid_) return fail("waitpid");
  if (!WIFSTOPPED(status)) {
    ADD_FAILURE() << "the program did not start stopped";
    end(status);
  }
}

SteppedRun::~SteppedRun() {
  if (send(SIGKILL)) waitpid(pid_, nullptr, 0);
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

bool SteppedRun::Step(std::chrono::microseconds slice) {
  if (!send(SIGCONT)) return false;
  if (slice.count() > 0) std::this_thread::sleep_for(slice);
  send(SIGSTOP);
  int status = 0;
  // If the program ended during the slice, this reports its exit instead of a stop.
  if (waitpid(pid_, &status, WUNTRACED) != pid_) {
    fail("waitpid");
    return false;
  }
  if (WIFSTOPPED(status)) return true;
  end(status);
  return false;
}

void SteppedRun::Resume() { send(SIGCONT); }

bool SteppedRun::Running() {
  if (ended_) return false;
  int status = 0;
  // With WNOHANG, 0 means no change of state, so the program is still there.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  end(status);
  return false;
}

Outcome SteppedRun::Interrupt(int signal) {
  // A signal such as SIGINT stays pending while the program is stopped and takes effect when
  // Finish continues it.
  if (!send(signal)) return outcome_;
  return Finish();
}

Outcome SteppedRun::Finish() {
  if (ended_) return outcome_;
  send(SIGCONT);
  int status = 0;
  if (waitpid(pid_, &status, 0) != pid_) {
    fail("waitpid");
    return outcome_;
  }
  end(status);
  return outcome_;
}

// Once the child is reaped its pid may be reused, hence the check of ended_.
bool SteppedRun::send(int signal) const { return pid_ > 0 && !ended_ && kill(pid_, signal) == 0; }

// A failed call: the child, if there is one, is killed and reaped.
void SteppedRun::fail(const char* call) {
  ADD_FAILURE() << call << ": " << std::strerror(errno);
  if (send(SIGKILL)) waitpid(pid_, nullptr, 0);
  ended_ = true;
}

void SteppedRun::end(int status) {
  ended_ = true;
  // Death by signal is reported as a shell does: SIGINT (2) gives 130.
  outcome_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  for (auto [fd, sink] : {std::pair{out_, &outcome_.out}, std::pair{err_, &outcome_.err}}) {
    char buffer[4096];
    for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;) {
      sink->append(buffer, static_cast<std::size_t>(got));
    }
  }
}

}  // namespace cli
