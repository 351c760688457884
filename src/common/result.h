#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quellon {

// The failure half of a Result; `fail("text")` builds one.
template <class E>
struct Failure {
  E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}
inline Failure<std::string> fail(const char* error) {
  return {std::string(error)};
}

// A value or an error, returned instead of thrown. Error texts are the contract's own.
template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class F>
  Result(Failure<F> failure) : state_(std::in_place_index<1>, E(std::move(failure.error))) {}

  bool ok() const { return state_.index() == 0; }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const { return std::get<1>(state_); }

  // This result's error, to return from a function whose Result has another value type.
  Failure<E> failure() const& { return {error()}; }
  Failure<E> failure() && { return {std::get<1>(std::move(state_))}; }

 private:
  std::variant<T, E> state_;
};

// Success with nothing to carry.
struct Ok {};

template <class E = std::string>
using Status = Result<Ok, E>;

// Passes the failure of a Status (or any Result whose value is not needed) up to the caller.
#define QUELLON_TRY(expression)                                           \
  do {                                                                    \
    if (auto quellon_try_result = (expression); !quellon_try_result.ok()) \
      return std::move(quellon_try_result).failure();                     \
  } while (false)

// Yields the value of a Result, or passes its failure up to the caller:
// `const auto text = QUELLON_TRY_VALUE(read_file(path));`. A statement expression, a GNU
// extension that GCC and Clang (the compilers we build with) both have.
#define QUELLON_TRY_VALUE(expression)                                             \
  __extension__({                                                                 \
    auto quellon_try_result = (expression);                                       \
    if (!quellon_try_result.ok()) return std::move(quellon_try_result).failure(); \
    std::move(quellon_try_result).value();                                        \
  })

}  // namespace quellon
