// POSIX: the texts go to descriptors 1 and 2 as they are.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/output.h"

namespace util {

// Ignored rather than handled: the program starts no other, so nothing inherits the ignored signal.
void ReportClosedPipesAsWriteFailures() { ::signal(SIGPIPE, SIG_IGN); }

Result<> WriteToStandardStream(StandardStream stream, std::string_view text) {
  const int fd = stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return Fail(std::strerror(errno));
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace util
