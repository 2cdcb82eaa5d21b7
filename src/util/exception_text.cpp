// The reason text for an exception caught where a command ends.
#include "util/exception_text.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include "util/text.h"

namespace util {

std::string CurrentExceptionReason() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return ReasonText(std::strerror(ENOMEM));
  } catch (const std::system_error& error) {
    return ReasonText(error.code().message());
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace util
