#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// A locale, named by its identifier ("en", "en_US", "de_DE", "ar_EG"; a language tag such as
/// "en-US" is accepted and kept in the canonical form "en_US"). It decides the language of month
/// and weekday names, the date and time styles, the first weekday and the weekend.
///
/// The current locale stands in for the device's: the host's choice (`setCurrent`), else the
/// process's default from the environment (LC_ALL, LC_MESSAGES, LANG through ICU; "en_US_POSIX"
/// for the C locale). Safe to call from any thread.
class OMCORE_API Locale {
 public:
  explicit Locale(std::string_view identifier);

  static Locale current();
  /// Sets the current locale for the whole process; nothing goes back to detection.
  static void setCurrent(std::optional<Locale> locale);

  /// The current locale's identifier ("de_DE").
  static std::string currentIdentifier();
  /// The language code of the current locale ("de"); nothing when the locale names no language.
  static std::optional<std::string> currentLanguageCode();
  /// Uses `identifier` ("fr_CA", "pt-BR") as the current locale; nothing returns to detection.
  static void setCurrentIdentifier(std::optional<std::string> identifier);
  /// The language code of an identifier ("pt" for "pt-BR", "zh" for "zh_Hant_TW"); nothing when
  /// it names no language.
  static std::optional<std::string> languageCode(const std::string& identifier);

  const std::string& identifier() const noexcept { return identifier_; }

  friend bool operator==(const Locale&, const Locale&) = default;

 private:
  std::string identifier_;
};

}  // namespace omcore
