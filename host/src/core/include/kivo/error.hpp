#pragma once
// Errors are values: a kind to branch on, the native code, and a message for the report.
#include <string>
#include <utility>
#include <variant>

namespace kivo {

enum class ErrorKind {
  NotFound,
  InvalidInput,
  Refused,        // the access check said no
  UnknownGroup,   // allowed, but no command group answers it
  UnknownCommand,
  Platform,       // the operating system or the web view failed; `code` holds its error
};

struct HostError {
  ErrorKind kind;
  int code = 0;
  std::string message;
};

// A value or the error that prevented it. A result that is dropped unread is a failure
// nobody saw, so the compiler refuses it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(HostError error) : v_(std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T&& take() { return std::get<0>(std::move(v_)); }
  const HostError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, HostError> v_;
};

// Success without a value, or the error.
using Status = Result<std::monostate>;

inline Status success() { return std::monostate{}; }

}  // namespace kivo
