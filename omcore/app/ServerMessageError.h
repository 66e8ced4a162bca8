#pragma once

#include <string>
#include <utility>
#include <variant>

#include "omcore/platform/TaggedUnion.h"

namespace omcore::detail {

/// The one case of `ServerMessageError`. Declared outside the template: Clang spells an enumerator
/// of a class template's member enum as a cast, so `caseName` could not read its name there.
enum class ServerMessageCase { errorMessage };

/// The shape of the errors that pass the server's refusal through: one case, `errorMessage`,
/// carrying the server's own error text. `Self` is the error type built on it (`AppListError`,
/// `SectionListError`), which names itself in `name`. Each stays a type of its own, so an `Error`
/// tells them apart (`is<AppListError>()`) and reports the right type name.
template <class Self>
struct ServerMessageError : TaggedUnion<Self> {
  using Case = ServerMessageCase;

  struct ErrorMessageCase {
    std::string text;
    friend bool operator==(const ErrorMessageCase&, const ErrorMessageCase&) = default;
  };

  std::variant<ErrorMessageCase> value;

  static Self errorMessage(std::string text) {
    Self error;
    error.value = ErrorMessageCase{std::move(text)};
    return error;
  }

  /// The server's text.
  const std::string& message() const noexcept { return std::get<ErrorMessageCase>(value).text; }

  friend bool operator==(const Self& a, const Self& b) { return a.value == b.value; }
};

/// "<name>.errorMessage(<text>)": the server's text as it came, unquoted.
template <class Self>
std::string serverMessageDescription(const ServerMessageError<Self>& error) {
  return std::string(Self::name) + "." + caseName(error.kind()) + "(" + error.message() + ")";
}

}  // namespace omcore::detail
