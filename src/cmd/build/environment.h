// What a build takes from its environment: SOURCE_DATE_EPOCH, and when the progress line may appear.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "util/error.h"

namespace cmd::build {

// SOURCE_DATE_EPOCH as the reproducible-builds convention has it: decimal seconds since 1970. Unset or
// empty is none; anything else that is not a decimal number is a failure, since quietly ignoring it
// would give packages that differ where the user asked for the same bytes.
util::Result<std::optional<std::int64_t>> ParseSourceDateEpoch(const char* value);

// How long a build runs before its progress line appears: one second, unless OSTREL_PROGRESS_DELAY_MS
// (given here, possibly null) holds a decimal number of milliseconds; tests set it to see the line on
// a small project.
std::chrono::milliseconds ProgressDelay(const char* value);

}  // namespace cmd::build
