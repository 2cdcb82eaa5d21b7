// POSIX: the texts go to descriptors 1 and 2 as they are.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/output.h"

namespace util {

namespace {

// The streams that were closed when the program started: they stay closed to what is printed, as they
// were, though their numbers now hold the null device.
bool closedAtStart[STDERR_FILENO + 1] = {};

}  // namespace

Result<> ReserveStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closedAtStart[fd] = true;
    // The lowest free number is fd itself: those below it are open by now.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) return Fail(std::string("open /dev/null: ") + std::strerror(errno));
  }
  return {};
}

// Ignored rather than handled: the program starts no other, so nothing inherits the ignored signal.
void ReportClosedPipesAsWriteFailures() { ::signal(SIGPIPE, SIG_IGN); }

Result<> WriteToStandardStream(StandardStream stream, std::string_view text) {
  const int fd = stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  if (closedAtStart[fd]) return Fail(std::strerror(EBADF));
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Fail(std::strerror(errno));
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace util
