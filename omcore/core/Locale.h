#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace omcore {

/// A locale, named by its identifier ("en", "en_US", "de_DE", "ar_EG"; a language tag such as
/// "en-US" is accepted and kept in the canonical form "en_US"). It decides the language of month
/// and weekday names, the date and time styles, the first weekday and the weekend.
///
/// `current()` stands in for the user's current locale: the host's choice set with `setCurrent`,
/// else the process's default (from LANG / LC_ALL; "en_US_POSIX" for the C locale).
class Locale {
 public:
  explicit Locale(std::string_view identifier);

  static Locale current();
  /// Sets the current locale for the whole process; nothing goes back to the process default.
  /// Thread-safe.
  static void setCurrent(std::optional<Locale> locale);

  const std::string& identifier() const noexcept { return identifier_; }

  friend bool operator==(const Locale&, const Locale&) = default;

 private:
  std::string identifier_;
};

}  // namespace omcore
