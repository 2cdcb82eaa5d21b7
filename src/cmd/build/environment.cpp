// What a build takes from its environment: SOURCE_DATE_EPOCH, and when the progress line may appear.
#include "cmd/build/environment.h"

#include <charconv>
#include <expected>
#include <limits>
#include <string_view>

#include "util/format.h"

namespace cmd::build {
namespace {

constexpr std::chrono::milliseconds kDefaultProgressDelay{1000};

// Kept apart because ParseSourceDateEpoch words the two failures differently, while ProgressDelay
// treats them alike.
enum class NotANumber { kNotDecimal, kOutOfRange };

// Digits only: from_chars alone would take a leading minus sign.
template <class Number>
std::expected<Number, NotANumber> decimal(std::string_view text) {
  // Empty text needs its own test: with no characters to object to, find_first_not_of returns npos
  // for it as well.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::unexpected(NotANumber::kNotDecimal);
  }
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Digits alone can still be too many: 9223372036854775808 is one more than a signed 64-bit
  // integer holds and ends here.
  if (error == std::errc::result_out_of_range) return std::unexpected(NotANumber::kOutOfRange);
  if (error != std::errc{} || end != text.data() + text.size()) return std::unexpected(NotANumber::kNotDecimal);
  return number;
}

}  // namespace

util::Result<std::optional<std::int64_t>> ParseSourceDateEpoch(const char* value) {
  // The null test must come first, since the second one reads the first character.
  if (value == nullptr || *value == '\0') return std::nullopt;
  const auto seconds = decimal<std::int64_t>(value);
  if (seconds) return *seconds;
  if (seconds.error() == NotANumber::kOutOfRange) {
    return util::Fail(util::Format("SOURCE_DATE_EPOCH %q is out of range, it must be at most %d seconds since 1970",
                                   value, std::numeric_limits<std::int64_t>::max()));
  }
  return util::Fail(
      util::Format("SOURCE_DATE_EPOCH %q is invalid, it must be a decimal number of seconds since 1970", value));
}

std::chrono::milliseconds ProgressDelay(const char* value) {
  if (value == nullptr) return kDefaultProgressDelay;
  const auto milliseconds = decimal<std::int64_t>(value);
  // Malformed and oversized values both fall back to the default, as does an empty one, which
  // decimal refuses; "0" is a valid delay of no time.
  return milliseconds ? std::chrono::milliseconds(*milliseconds) : kDefaultProgressDelay;
}

}  // namespace cmd::build
