// Interrupted runs of the real binary: a build stopped while it copies, builds app.tgz or writes the
// package, and a create stopped while it unpacks or fills in the project, each by SIGINT, SIGTERM and
// SIGHUP. They end as the signal would (128 + its number), leave nothing unfinished behind and never
// touch what was there before. POSIX only: the program is stepped with SIGSTOP and SIGCONT, so that the
// signal arrives at a point seen from outside while the program stood still.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "tests/cli/harness.h"

extern char** environ;

namespace cli {
namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;

// ostrel started stopped, with its own temporary directory, then run in short slices.
class SteppedRun {
 public:
  SteppedRun(const std::vector<std::string>& args, const fs::path& work, const fs::path& tmp) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
    std::vector<std::string> env = {"TMPDIR=" + tmp.string()};
    for (char** var = environ; *var != nullptr; ++var) {
      if (std::strncmp(*var, "TMPDIR=", 7) != 0) env.emplace_back(*var);
    }
    std::vector<std::string> argv = {BinaryPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) execStopped(argv, env, work, out[1], err[1]);
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    int status = 0;
    if (pid_ < 0 || waitpid(pid_, &status, WUNTRACED) != pid_ || !WIFSTOPPED(status)) {
      ADD_FAILURE() << "the program did not start stopped";
    }
  }
  ~SteppedRun() {
    if (!ended_ && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }
  SteppedRun(const SteppedRun&) = delete;
  SteppedRun& operator=(const SteppedRun&) = delete;

  // Lets the program run for about the slice and stops it again; false once it has ended.
  bool Step(microseconds slice) {
    kill(pid_, SIGCONT);
    if (slice.count() > 0) std::this_thread::sleep_for(slice);
    kill(pid_, SIGSTOP);
    int status = 0;
    if (waitpid(pid_, &status, WUNTRACED) != pid_ || WIFSTOPPED(status)) return true;
    end(status);
    return false;
  }

  // Sends the signal to the stopped program, lets it go on and waits for its end.
  Outcome Interrupt(int signal) {
    kill(pid_, signal);
    kill(pid_, SIGCONT);
    int status = 0;
    waitpid(pid_, &status, 0);
    end(status);
    return outcome_;
  }

  const Outcome& Ended() const { return outcome_; }

 private:
  [[noreturn]] static void execStopped(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                       const fs::path& work, int out, int err) {
    // Whatever the test runner ignored or blocked, the program starts as from a plain shell.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    const int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(work.c_str()) != 0) {
      _exit(126);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> vars;
    for (const std::string& var : env) vars.push_back(const_cast<char*>(var.c_str()));
    vars.push_back(nullptr);
    raise(SIGSTOP);
    execve(args[0], args.data(), vars.data());
    _exit(127);
  }

  void end(int status) {
    ended_ = true;
    outcome_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (auto [fd, sink] : {std::pair{out_, &outcome_.out}, std::pair{err_, &outcome_.err}}) {
      char buffer[4096];
      for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
        sink->append(buffer, static_cast<std::size_t>(got));
      }
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool ended_ = false;
  Outcome outcome_;
};

// Every path below root with its content (directories as "/").
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> state;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().lexically_relative(root).generic_string();
    state[name] = it->is_directory() && !it->is_symlink() ? "/" : ReadFile(it->path());
  }
  return state;
}

// The first entry of dir whose name starts with prefix, or an empty path.
fs::path findEntry(const fs::path& dir, const std::string& prefix) {
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with(prefix)) return it->path();
  }
  return {};
}

bool present(const fs::path& path) {
  std::error_code error;
  return !path.empty() && fs::exists(fs::symlink_status(path, error));
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

const std::vector<std::pair<std::string, std::string>> kProject = {
    {"manifest", "appname=\"demo\"\nversion=\"1.0.0\"\ndisplay_name=\"Demo\"\nsource=\"thirdparty\"\n"},
    {"cmd/main", "#!/bin/sh\n"},
    {"cmd/install_init", ""},
    {"cmd/install_callback", ""},
    {"cmd/uninstall_init", ""},
    {"cmd/uninstall_callback", ""},
    {"cmd/upgrade_init", ""},
    {"cmd/upgrade_callback", ""},
    {"config/privilege", R"({"defaults": {"run-as": "package"}})"},
    {"config/resource", "{}"},
    {"ICON.PNG", "icon"},
    {"ICON_256.PNG", "icon256"},
    {"wizard/", ""},
};

// Incompressible files under app/, so that copying, app.tgz and the package each take a while.
void addPayload(const fs::path& project) {
  std::mt19937_64 random(7);
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 100; ++i) {
    std::string data(40 * 1024, '\0');
    for (std::size_t at = 0; at + 8 <= data.size(); at += 8) {
      const std::uint64_t word = random();
      std::memcpy(data.data() + at, &word, 8);
    }
    files.emplace_back("app/data/" + std::to_string(1000 + i), std::move(data));
  }
  WriteTree(project, files);
}

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = dir_.Path() / "work";
    tmp_ = dir_.Path() / "tmp";
    fs::create_directories(work_);
    fs::create_directories(tmp_);
  }

  // Runs the command in slices until reached holds while it stands still, then interrupts it. A run
  // that ends first (the point came and went between two looks) is tried again with shorter slices.
  Outcome interruptWhen(const std::vector<std::string>& args, int signal, microseconds slice,
                        const std::function<bool()>& reached) {
    for (int attempt = 0; attempt < 12; ++attempt, slice /= 2) {
      SteppedRun run(args, work_, tmp_);
      while (run.Step(slice)) {
        if (reached()) return run.Interrupt(signal);
      }
      if (::testing::Test::HasFailure()) break;
      cleanUp();
    }
    ADD_FAILURE() << "the run never stood at the point";
    return {};
  }
  virtual void cleanUp() {}

  TempDir dir_;
  fs::path work_, tmp_;
};

class InterruptedBuildTest : public InterruptTest {
 protected:
  void SetUp() override {
    InterruptTest::SetUp();
    project_ = dir_.Path() / "project";
    WriteTree(project_, kProject);
    addPayload(project_);
    cleanUp();
  }
  void cleanUp() override {
    fs::remove_all(work_);
    for (const auto& entry : fs::directory_iterator(tmp_)) fs::remove_all(entry.path());
    WriteTree(work_, {{"demo.ozb", "previous package"}, {"notes/keep", "mine"}});
  }
  // Whether the staging directory (if there is one yet) holds the entry.
  bool staged(const std::string& name) const {
    const fs::path staging = findEntry(tmp_, "ostrel.");
    return !staging.empty() && present(staging / name);
  }

  fs::path project_;
};

TEST_F(InterruptedBuildTest, LeavesNothingAndKeepsThePreviousPackage) {
  const std::vector<std::pair<std::string, std::function<bool()>>> points = {
      {"copying the project", [&] { return staged("app") && !staged("wizard"); }},
      {"writing app.tgz", [&] { return staged("app.tgz") && staged("app/data/1099"); }},
      {"writing the package", [&] { return present(findEntry(work_, "demo.ozb.")); }},
  };
  const auto before = snapshot(work_);
  for (const auto& [point, reached] : points) {
    for (const int signal : kSignals) {
      SCOPED_TRACE(point + ", " + strsignal(signal));
      const Outcome outcome = interruptWhen({"build", project_.string()}, signal, microseconds(1000), reached);
      EXPECT_EQ(outcome.status, 128 + signal);
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(snapshot(tmp_), (std::map<std::string, std::string>{}));
      EXPECT_EQ(snapshot(work_), before);
      cleanUp();
    }
  }
}

class InterruptedCreateTest : public InterruptTest {
 protected:
  void SetUp() override {
    InterruptTest::SetUp();
    // The project a create that is left alone makes.
    const fs::path reference = dir_.Path() / "reference";
    fs::create_directories(reference);
    ASSERT_EQ(cli::Run({"create", "demo"}, reference).status, 0);
    finished_ = snapshot(reference / "demo");
    cleanUp();
  }
  void cleanUp() override {
    fs::remove_all(work_);
    WriteTree(work_, {{"native-ui-application-sample/notes", "mine"}, {"other/keep", "mine"}});
  }
  fs::path project() const { return work_ / "demo"; }

  std::map<std::string, std::string> finished_;
};

TEST_F(InterruptedCreateTest, LeavesNoUnpackDirectoryAndNoHalfMadeProject) {
  const std::vector<std::pair<std::string, std::function<bool()>>> points = {
      {"unpacking", [&] { return present(findEntry(work_, ".ostrel-create-")) && !present(project()); }},
      {"filling in", [&] { return present(project()) && snapshot(project()) != finished_; }},
  };
  auto before = snapshot(work_);
  for (const auto& [point, reached] : points) {
    for (const int signal : kSignals) {
      SCOPED_TRACE(point + ", " + strsignal(signal));
      // A project found finished is right too (the fill may end between the signal and its handling),
      // but a half-made one must have gone at least once in a few tries.
      bool removed = false;
      for (int attempt = 0; attempt < 20 && !removed; ++attempt) {
        const Outcome outcome = interruptWhen({"create", "demo"}, signal, microseconds(100), reached);
        EXPECT_EQ(outcome.status, 128 + signal);
        EXPECT_EQ(outcome.err, "");
        EXPECT_FALSE(present(findEntry(work_, ".ostrel-create-")));
        if (present(project())) {
          EXPECT_EQ(snapshot(project()), finished_);
          fs::remove_all(project());
        } else {
          removed = true;
        }
        EXPECT_EQ(snapshot(work_), before);
        if (::testing::Test::HasFailure()) return;
        cleanUp();
      }
      EXPECT_TRUE(removed);
    }
  }
}

}  // namespace
}  // namespace cli
