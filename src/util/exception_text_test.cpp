// The reason texts printed for exceptions that end a command.
#include "util/exception_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

#include "util/text.h"

namespace util {
namespace {

// Asks for the reason while the catch block is still active, because CurrentExceptionReason
// rethrows the exception being handled and the process would terminate if there were none.
std::string reasonFor(const std::function<void()>& thrower) {
  try {
    thrower();
  } catch (...) {
    return CurrentExceptionReason();
  }
  // Matches none of the wanted texts below, so a thrower that returns normally shows up as a
  // mismatch.
  return "nothing thrown";
}

TEST(CurrentExceptionReasonTest, NamesTheCauseInTheSystemsWords) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    // Built at run time from the host's own error texts, so no case depends on one C library's
    // wording.
    std::string want;
  } const cases[] = {
      {"memory", [] { throw std::bad_alloc(); }, ReasonText(std::generic_category().message(ENOMEM))},
      {"system",
       [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
       ReasonText(std::generic_category().message(EAGAIN))},
      {"other standard", [] { throw std::runtime_error("broken pipe dream"); }, "broken pipe dream"},
      {"not standard", [] { throw 42; }, "unknown failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reasonFor(c.thrower), c.want);
  }
}

}  // namespace
}  // namespace util
