#pragma once

#include <optional>
#include <string>

namespace omcore {

/// The device's current locale, as the phone platform's current locale: detected from the process
/// environment (LC_ALL, LC_MESSAGES, LANG, through ICU's default locale) unless the host sets one.
/// Safe to call from any thread.
class Locale {
 public:
  /// The identifier ("de_DE", "en_US_POSIX" for the C locale).
  static std::string currentIdentifier();
  /// The language code of the current locale ("de"); nothing when the locale names no language.
  static std::optional<std::string> currentLanguageCode();

  /// Uses `identifier` ("fr_CA", "pt-BR") as the current locale; nothing returns to detection.
  static void setCurrentIdentifier(std::optional<std::string> identifier);

  /// The language code of an identifier ("pt" for "pt-BR", "zh" for "zh_Hant_TW"); nothing when
  /// it names no language.
  static std::optional<std::string> languageCode(const std::string& identifier);
};

}  // namespace omcore
