// The one error value of the program and the result type every fallible operation returns.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace util {

// What a failure is about, for the callers that word some failures differently. Decided where the failure
// happens, never guessed from the message, which may quote any user text.
enum class ErrorKind {
  kGeneral,
  kWizardFile,  // a wizard file cannot be read, decoded or validated; the subject is its bare name
  kNotFound,    // a file-system call found no entry at the path it was given
  kOutsideProject,  // a link of the project leads outside it; the subject is the link's place in the project
  kLinkLoop,        // following a project's links never ends
};

class Error {
 public:
  explicit Error(std::string message, ErrorKind kind = ErrorKind::kGeneral, std::string subject = {})
      : message_(std::move(message)), kind_(kind), subject_(std::move(subject)) {}

  const std::string& Message() const { return message_; }
  ErrorKind Kind() const { return kind_; }
  const std::string& Subject() const { return subject_; }

  // Puts a caller's context in front of the message, as in "open manifest: <message>"; kind and subject stay.
  Error Wrapped(std::string_view context) const { return Error(std::string(context) + message_, kind_, subject_); }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
  ErrorKind kind_;
  std::string subject_;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> Fail(std::string message) { return std::unexpected(Error(std::move(message))); }
inline std::unexpected<Error> Fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace util

#define OSTREL_CONCAT_INNER_(a, b) a##b
#define OSTREL_CONCAT_(a, b) OSTREL_CONCAT_INNER_(a, b)

// TRY(expr): returns the failure of a Result-valued expression from the enclosing function.
#define TRY(expr)                                                       \
  do {                                                                  \
    if (auto&& try_result_ = (expr); !try_result_)                      \
      return std::unexpected(std::move(try_result_).error());           \
  } while (false)

// TRY_ASSIGN(auto x, expr): declares x from the value of expr, or returns expr's failure.
#define TRY_ASSIGN(decl, expr) TRY_ASSIGN_IMPL_(OSTREL_CONCAT_(try_value_, __LINE__), decl, expr)
#define TRY_ASSIGN_IMPL_(tmp, decl, expr)                  \
  auto tmp = (expr);                                       \
  if (!tmp) return std::unexpected(std::move(tmp).error()); \
  decl = std::move(*tmp)
