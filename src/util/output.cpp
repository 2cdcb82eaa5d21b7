// The writers' bookkeeping, shared by the hosts: one writer at a time, and the first failure kept.
#include "util/output.h"

#include <mutex>
#include <ostream>
#include <streambuf>

#include "util/interrupted.h"

namespace util {
namespace {

std::mutex writing;
std::optional<Error> stdoutFailure;

// Collects what a stream is given and hands it to a writer at each flush.
class WriterBuffer : public std::streambuf {
 public:
  explicit WriterBuffer(void (*write)(std::string_view)) : write_(write) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) pending_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    pending_.append(text, static_cast<std::size_t>(size));
    return size;
  }
  int sync() override {
    if (!pending_.empty()) write_(pending_);
    pending_.clear();
    return 0;
  }

 private:
  void (*write_)(std::string_view);
  std::string pending_;
};

}  // namespace

void WriteStdout(std::string_view text) {
  const std::lock_guard lock(writing);
  if (stdoutFailure || text.empty() || Interrupted()) return;
  if (auto written = WriteToStandardStream(StandardStream::kOutput, text); !written) {
    stdoutFailure = written.error();
  }
}

void WriteStderr(std::string_view text) {
  const std::lock_guard lock(writing);
  if (!text.empty() && !Interrupted()) (void)WriteToStandardStream(StandardStream::kError, text);
}

std::optional<Error> StdoutFailure() {
  const std::lock_guard lock(writing);
  return stdoutFailure;
}

std::ostream& StdoutStream() {
  static WriterBuffer buffer(WriteStdout);
  static std::ostream stream(&buffer);
  return stream;
}

std::ostream& StderrStream() {
  static WriterBuffer buffer(WriteStderr);
  static std::ostream stream(&buffer);
  return stream;
}

}  // namespace util
