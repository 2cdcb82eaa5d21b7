// Windows: each standard handle gets one writer, which decides once whether it writes to a console.
#include "util/output_win32.h"

#include <algorithm>
#include <system_error>

#include "util/output.h"

namespace util {
namespace {

// The console takes at most this many characters per call on old systems (its shared buffer is 64 KiB).
constexpr std::size_t kConsoleChunk = 8192;

Error systemError(DWORD code) { return Error(std::system_category().message(static_cast<int>(code))); }

// A call that reports success but writes nothing would otherwise loop for ever.
Error failedWrite() { return systemError(GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT); }

// A chunk that ends between the two halves of a surrogate pair would show as two broken halves.
std::size_t consoleChunk(std::wstring_view text) {
  if (text.size() <= kConsoleChunk) return text.size();
  const bool cutsPair = text[kConsoleChunk - 1] >= 0xD800 && text[kConsoleChunk - 1] <= 0xDBFF;
  return cutsPair ? kConsoleChunk - 1 : kConsoleChunk;
}

}  // namespace

HandleWriter::HandleWriter(HANDLE handle) : handle_(handle) {
  DWORD mode = 0;
  console_ = GetConsoleMode(handle, &mode) != 0;
}

Result<> HandleWriter::Write(std::string_view text) { return console_ ? writeConsole(text) : writeFile(text); }

Result<> HandleWriter::writeConsole(std::string_view text) {
  const std::u16string converted = converter_.Convert(text);
  // wchar_t is a UTF-16 code unit here.
  const std::wstring wide(converted.begin(), converted.end());
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD written = 0;
    SetLastError(ERROR_SUCCESS);
    const auto chunk = static_cast<DWORD>(consoleChunk(rest));
    if (!WriteConsoleW(handle_, rest.data(), chunk, &written, nullptr) || written == 0) return Fail(failedWrite());
    rest.remove_prefix(written);
  }
  return {};
}

Result<> HandleWriter::writeFile(std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    SetLastError(ERROR_SUCCESS);
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), MAXDWORD));
    if (!WriteFile(handle_, text.data(), chunk, &written, nullptr) || written == 0) return Fail(failedWrite());
    text.remove_prefix(written);
  }
  return {};
}

// A pipe whose reader has gone fails WriteFile with ERROR_NO_DATA or ERROR_BROKEN_PIPE; no signal is
// involved.
// A missing standard handle is a null handle, never one a file opened later is given.
Result<> ReserveStandardStreams() { return {}; }

void ReportClosedPipesAsWriteFailures() {}

Result<> WriteToStandardStream(StandardStream stream, std::string_view text) {
  // Made at the first write, when the handles are settled; the caller writes one text at a time.
  static HandleWriter output(GetStdHandle(STD_OUTPUT_HANDLE));
  static HandleWriter error(GetStdHandle(STD_ERROR_HANDLE));
  return (stream == StandardStream::kOutput ? output : error).Write(text);
}

}  // namespace util
