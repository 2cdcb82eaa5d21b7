// The interrupt's mark, read by every thread.
#include "util/interrupted.h"

#include <atomic>

namespace util {
namespace {

std::atomic<bool> interrupted{false};

}  // namespace

void MarkInterrupted() noexcept { interrupted = true; }

bool Interrupted() noexcept { return interrupted; }

}  // namespace util
