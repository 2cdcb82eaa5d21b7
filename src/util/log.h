// The levelled logger: one "time=... level=... msg=..." line per record on standard error.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace util {

enum class LogLevel { kDebug, kInfo, kWarning, kError };

// A wall-clock reading in the local time zone, as a calendar date and time plus the zone's offset.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utcOffsetSeconds = 0;  // east of UTC is positive
};

// The current local time; the per-platform part of the logger.
LocalTime LocalNow();

// "2006-01-02T15:04:05+07:00", or with "Z" for a zero offset.
std::string FormatRfc3339(const LocalTime& time);

// A log value as it appears after "=": bare when it holds only letters, digits and - . / @ ^ _ +,
// otherwise between double quotes with backslash escapes.
std::string LogValue(std::string_view value);

// Records at or above the logger's level become one line each, handed to the sink with its line break.
class Logger {
 public:
  using Sink = std::function<void(std::string_view line)>;
  using Clock = std::function<LocalTime()>;

  Logger(Sink sink, Clock clock, LogLevel level = LogLevel::kInfo);

  void Log(LogLevel level, std::string_view message) const;
  void Error(std::string_view message) const { Log(LogLevel::kError, message); }

 private:
  Sink sink_;
  Clock clock_;
  LogLevel level_;
};

// The process's logger, writing to standard error.
const Logger& StandardLogger();

// Replaces the process's logger until destroyed, so tests can watch what the libraries log.
class ScopedLoggerOverride {
 public:
  explicit ScopedLoggerOverride(Logger logger);
  ~ScopedLoggerOverride();
  ScopedLoggerOverride(const ScopedLoggerOverride&) = delete;
  ScopedLoggerOverride& operator=(const ScopedLoggerOverride&) = delete;

 private:
  Logger logger_;
  const Logger* previous_;
};

}  // namespace util
