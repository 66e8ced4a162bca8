#pragma once

#include <string>
#include <utility>
#include <variant>

namespace omcore {

/// The server refused the request: `errorMessage` carries its own error text, passed through.
struct AppListError {
  enum class Case { errorMessage };

  struct ErrorMessageCase {
    std::string text;
    friend bool operator==(const ErrorMessageCase&, const ErrorMessageCase&) = default;
  };

  std::variant<ErrorMessageCase> value;

  static AppListError errorMessage(std::string text) { return AppListError{ErrorMessageCase{std::move(text)}}; }

  Case kind() const noexcept { return static_cast<Case>(value.index()); }
  /// The server's text.
  const std::string& message() const noexcept { return std::get<ErrorMessageCase>(value).text; }

  friend bool operator==(const AppListError&, const AppListError&) = default;
};

const char* caseName(AppListError::Case c) noexcept;
/// "AppListError.errorMessage(<text>)", for logs.
std::string errorDescription(const AppListError& e);

}  // namespace omcore
