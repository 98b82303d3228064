#pragma once
// The result of an operation whose failure crosses into another module:
// either a value or an error that carries the text for the user. Within a
// module, code may throw its own typed exception (QorError, a file's own
// error); at the module's edge the failure is returned in a Result, never
// thrown, but for the few throws into Agent that docs/ARCHITECTURE.md ("One
// rule in one place") names with their reasons. Result<void, E> holds no
// value, only success or the error.
//
// E defaults to QorError; media code uses MediaError (MediaResult). A
// default-constructed result holds E::noResult() where E offers one
// (coroutine helpers need a default state).
//
// Thread contract: a value; any thread.

#include "Platform/QorError.h"

#include <optional>
#include <utility>
#include <variant>

template <typename T, typename E = QorError>
class Result {
 public:
  Result() requires requires { E::noResult(); } : state_(E::noResult()) {
  }
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  const T& value() const { return std::get<0>(state_); }
  T& value() { return std::get<0>(state_); }
  T take() { return std::move(std::get<0>(state_)); }
  const T& operator*() const { return value(); }
  T& operator*() { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  // Only when !ok().
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

template <typename E>
class Result<void, E> {
 public:
  // Success.
  Result() = default;
  Result(E error) : error_(std::in_place, std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  // Only when !ok().
  const E& error() const { return *error_; }

 private:
  std::optional<E> error_;
};
