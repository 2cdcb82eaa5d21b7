// Rendering of log records and the process-wide logger.
#include "util/log.h"

#include <cstdlib>
#include <utility>

#include "util/format.h"
#include "util/output.h"

namespace util {
namespace {

// Explicit ranges keep the answer independent of the C locale. Bytes of non-ASCII text match
// nothing here, so such values get quoted.
bool isBareLogChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '.':
    case '/':
    case '@':
    case '^':
    case '_':
    case '+':
      return true;
    default:
      return false;
  }
}

std::string_view levelWord(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug:
      return "debug";
    case LogLevel::kInfo:
      return "info";
    case LogLevel::kWarning:
      return "warning";
    case LogLevel::kError:
      return "error";
  }
  return "unknown";
}

void appendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

Logger makeStandardLogger() {
  return Logger(WriteStderr, LocalNow);
}

// Points at the logger inside the current ScopedLoggerOverride, which owns it; null selects the
// standard one.
const Logger* currentLogger = nullptr;

}  // namespace

std::string FormatRfc3339(const LocalTime& time) {
  std::string out = Format("%d", time.year);
  while (out.size() < 4) out.insert(out.begin(), '0');
  for (const auto& [separator, value] :
       {std::pair{'-', time.month}, {'-', time.day}, {'T', time.hour}, {':', time.minute}, {':', time.second}}) {
    out += separator;
    appendTwoDigits(out, value);
  }
  if (time.utcOffsetSeconds == 0) return out + 'Z';
  // The sign is taken off before splitting, so it is written once: -12600 seconds is 210 minutes
  // and gives -03:30. Leftover seconds are dropped.
  const int offsetMinutes = std::abs(time.utcOffsetSeconds) / 60;
  out += time.utcOffsetSeconds < 0 ? '-' : '+';
  appendTwoDigits(out, offsetMinutes / 60);
  out += ':';
  appendTwoDigits(out, offsetMinutes % 60);
  return out;
}

std::string LogValue(std::string_view value) {
  for (char c : value) {
    // One such character puts the whole value in quotes. An empty value has none and stays bare.
    if (!isBareLogChar(c)) return Quote(value);
  }
  return std::string(value);
}

Logger::Logger(Sink sink, Clock clock, LogLevel level)
    : sink_(std::move(sink)), clock_(std::move(clock)), level_(level) {}

void Logger::Log(LogLevel level, std::string_view message) const {
  // Returning here means that a dropped record neither reads the clock nor reaches the sink.
  if (level < level_) return;
  sink_(Format("time=%s level=%s msg=%s\n", LogValue(FormatRfc3339(clock_())), levelWord(level),
               LogValue(message)));
}

// The standard logger is built on the first call and lasts until the process exits, but a
// reference obtained during an override is valid only as long as that override.
const Logger& StandardLogger() {
  static const Logger standard = makeStandardLogger();
  return currentLogger != nullptr ? *currentLogger : standard;
}

// Remembering the previous pointer lets overrides nest, provided they are destroyed in the reverse
// order of their creation.
ScopedLoggerOverride::ScopedLoggerOverride(Logger logger) : logger_(std::move(logger)), previous_(currentLogger) {
  currentLogger = &logger_;
}

ScopedLoggerOverride::~ScopedLoggerOverride() { currentLogger = previous_; }

}  // namespace util
