#pragma once

#include <string>
#include <utility>
#include <variant>

namespace omcore {

/// The server refused the request: `errorMessage` carries its own error text, passed through.
struct SectionListError {
  enum class Case { errorMessage };

  struct ErrorMessageCase {
    std::string text;
    friend bool operator==(const ErrorMessageCase&, const ErrorMessageCase&) = default;
  };

  std::variant<ErrorMessageCase> value;

  static SectionListError errorMessage(std::string text) { return SectionListError{ErrorMessageCase{std::move(text)}}; }

  Case kind() const noexcept { return static_cast<Case>(value.index()); }
  /// The server's text.
  const std::string& message() const noexcept { return std::get<ErrorMessageCase>(value).text; }

  friend bool operator==(const SectionListError&, const SectionListError&) = default;
};

const char* caseName(SectionListError::Case c) noexcept;
/// "SectionListError.errorMessage(<text>)", for logs.
std::string errorDescription(const SectionListError& e);

}  // namespace omcore
