// Interrupts on POSIX hosts. The signals stay blocked in every thread and are taken by one thread that
// waits for them, so the cleanup runs as ordinary code, never inside a signal handler. Before it removes
// anything, that thread stops every other thread where it stands, so that no one still copying or
// unpacking can make an entry again (an unpacker makes missing parent directories) once it is gone.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "vardoutil/cleanup/interrupt.h"
#include "vardoutil/cleanup/interrupt_cleanup.h"

namespace vardoutil {
namespace {

// Every signal that asks a run to end from outside: Ctrl-C and Ctrl-\ on a terminal, kill, a terminal that
// goes away.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The waiting thread only removes trees, which needs little stack; a small one still starts when
// memory is short.
constexpr std::size_t kWaiterStack = 256 * 1024;

// How long to wait for the other threads to stand still: one in a long uninterruptible system call
// stops only when that returns, and one that is ending never does.
constexpr int kStopRounds = 3;
constexpr long kStopWaitMilliseconds = 200;

sigset_t gTakenSignals;
pthread_t gMainThread;
std::atomic<bool> gInterrupted{false};
std::atomic<int> gStoppedThreads{0};

int stopSignal() { return SIGRTMIN; }

// The stop signal's handler: only async-signal-safe calls, and it never returns.
void standStill(int) {
  gStoppedThreads.fetch_add(1);
  for (;;) pause();
}

void sleepMilliseconds(long milliseconds) {
  const timespec pause{0, milliseconds * 1000000};
  nanosleep(&pause, nullptr);
}

// Sends the stop signal to every other thread of the process; -1 when the threads cannot be listed.
// Allocates nothing: the threads already stopped may hold the allocator's locks.
int signalOtherThreads() {
  const int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const pid_t self = gettid();
  int signalled = 0;
  alignas(dirent64) char listing[4096];
  for (ssize_t size; (size = getdents64(fd, listing, sizeof listing)) > 0;) {
    for (ssize_t at = 0; at < size;) {
      const auto* entry = reinterpret_cast<const dirent64*>(listing + at);
      at += entry->d_reclen;
      const pid_t thread = static_cast<pid_t>(std::atoi(entry->d_name));
      if (thread > 0 && thread != self && tgkill(getpid(), thread, stopSignal()) == 0) ++signalled;
    }
  }
  close(fd);
  return signalled;
}

// Stops every other thread where it stands; signalling a thread already stopped does nothing, so a
// later round only catches threads started meanwhile.
void stopOtherThreads() {
  for (int round = 0; round < kStopRounds; ++round) {
    const int signalled = signalOtherThreads();
    if (signalled < 0) {
      // No thread list: the main thread is the one that makes and fills entries.
      pthread_kill(gMainThread, stopSignal());
      for (long waited = 0; gStoppedThreads.load() < 1 && waited < kStopWaitMilliseconds; ++waited) {
        sleepMilliseconds(1);
      }
      return;
    }
    if (signalled <= gStoppedThreads.load()) return;
    for (long waited = 0; gStoppedThreads.load() < signalled && waited < kStopWaitMilliseconds; ++waited) {
      sleepMilliseconds(1);
    }
  }
}

sigset_t signalsToTake() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&set, signal);
  }
  return set;
}

[[noreturn]] void endAsTheSignalWould(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached unless the default action was somehow not to end the process
}

void* waitForInterrupt(void*) {
  int signal = 0;
  while (sigwait(&gTakenSignals, &signal) != 0) {
  }
  gInterrupted = true;
  RemoveUnfinishedForInterrupt(stopOtherThreads);
  endAsTheSignalWould(signal);
}

}  // namespace

void WriteStderrForInterrupt(std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = write(STDERR_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void InstallInterruptHandlers() {
  // Ignored, a write past the file-size limit (ulimit -f) fails with EFBIG and is reported like a full disk,
  // instead of ending the run on the spot with nothing cleaned up. The program starts no other, so nothing
  // inherits the ignored signal.
  ::signal(SIGXFSZ, SIG_IGN);
  gTakenSignals = signalsToTake();
  gMainThread = pthread_self();
  struct sigaction stop {};
  stop.sa_handler = standStill;
  sigemptyset(&stop.sa_mask);
  if (sigaction(stopSignal(), &stop, nullptr) != 0) return;
  sigset_t previous;
  if (pthread_sigmask(SIG_BLOCK, &gTakenSignals, &previous) != 0) return;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, kWaiterStack);
  pthread_t waiter;
  if (pthread_create(&waiter, &attributes, waitForInterrupt, nullptr) != 0) {
    // Without a thread to take them, the signals keep their default action: the run ends at once.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  pthread_attr_destroy(&attributes);
}

// Still pending means the waiting thread has not taken it yet; it will.
bool InterruptArrived() {
  if (gInterrupted) return true;
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (const int signal : kSignals) {
    if (sigismember(&gTakenSignals, signal) == 1 && sigismember(&pending, signal) == 1) return true;
  }
  return false;
}

void AwaitArrivedInterrupt() {
  if (!InterruptArrived()) return;
  for (;;) pause();
}

}  // namespace vardoutil
