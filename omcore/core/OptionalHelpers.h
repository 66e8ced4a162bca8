#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"

// The caller's file and line, as default arguments. The standard library offers
// std::source_location only to compilers that have __builtin_source_location (clang from 15 on);
// older ones still have __builtin_FILE and __builtin_LINE, which give the caller's values as well.
#if defined(__cpp_lib_source_location)
#define OMCORE_CALLER_FILE std::source_location::current().file_name()
#define OMCORE_CALLER_LINE std::source_location::current().line()
#else
#define OMCORE_CALLER_FILE __builtin_FILE()
#define OMCORE_CALLER_LINE __builtin_LINE()
#endif

namespace omcore {

/// Small operations on optional values for host code. (`defaultValue` is named so because
/// `default` is a keyword.)

/// The wrapped value, else the value of `fallback()`, which runs only when the value is absent.
template <class T, std::invocable F>
  requires std::convertible_to<std::invoke_result_t<F>, T>
T defaultValue(std::optional<T> value, F&& fallback) {
  if (value) return std::move(*value);
  return std::invoke(std::forward<F>(fallback));
}

/// The wrapped value, else throws `Error(makeError())`: an `omcore::Error` as it is, any other value
/// carried inside one. `makeError` runs only when the value is absent.
template <class T, std::invocable F>
T unwrapOrThrow(std::optional<T> value, F&& makeError) {
  if (value) return std::move(*value);
  throw Error(std::invoke(std::forward<F>(makeError)));
}

/// The diagnostic for an absent value: a line feed, the last "/"-separated part of `file`
/// ("unknown" when that part is empty), "[line:", the line, "]", and, when there is a message,
/// ". DLog: " and the message.
OMCORE_API std::string optionalDiagnostic(std::string_view file, std::uint_least32_t line,
                               const std::optional<std::string>& message);

namespace detail {

struct NoMessage {
  std::optional<std::string> operator()() const { return std::nullopt; }
};

/// A message given as a function (returning text or optional text) or directly as text.
template <class M>
std::optional<std::string> messageText(M&& message) {
  if constexpr (std::is_invocable_v<M>) {
    return std::optional<std::string>(std::invoke(std::forward<M>(message)));
  } else {
    return std::optional<std::string>(std::forward<M>(message));
  }
}

}  // namespace detail

/// Returns the value unchanged. When it is absent the diagnostic text is composed (see
/// `optionalDiagnostic`) but written nowhere; the message function runs only then.
template <class T, class M = detail::NoMessage>
std::optional<T> monitor(std::optional<T> value, M&& message = {},
                         std::string_view file = OMCORE_CALLER_FILE,
                         std::uint_least32_t line = OMCORE_CALLER_LINE) {
  if (!value) static_cast<void>(optionalDiagnostic(file, line, detail::messageText(std::forward<M>(message))));
  return value;
}

/// The wrapped value. An absent value is a programming error of the caller: it is reported by
/// throwing a `UsageError` whose message is the diagnostic text of `monitor`, so the caller never
/// goes on without a value.
template <class T, class M = detail::NoMessage>
T required(std::optional<T> value, M&& message = {},
           std::string_view file = OMCORE_CALLER_FILE,
           std::uint_least32_t line = OMCORE_CALLER_LINE) {
  if (value) return std::move(*value);
  throw Error(UsageError{optionalDiagnostic(file, line, detail::messageText(std::forward<M>(message)))});
}

}  // namespace omcore
