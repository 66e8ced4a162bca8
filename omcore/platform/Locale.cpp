/*
 * Keeps one optional locale identifier for the process behind a mutex and leaves canonical names
 * and language codes to ICU. Reads of the current locale take the stored identifier, or ICU's
 * default when none is stored. An identifier set as a string is stored as given and becomes
 * canonical only when a Locale is built from it.
 */
#include "omcore/platform/Locale.h"

#include <unicode/locid.h>

#include <algorithm>
#include <mutex>

namespace omcore {

namespace {

struct LocaleSettings {
  std::mutex mutex;
  std::optional<std::string> identifier;
};

LocaleSettings& localeSettings() {
  static LocaleSettings* instance = new LocaleSettings();  // never destroyed: usable during exit
  return *instance;
}

}  // namespace

// Text with "@" skips the tag route, because ICU keyword values may contain "-" themselves. A tag
// that does not parse is read as a plain ICU name, and if the result is bogus the original text is
// kept.
Locale::Locale(std::string_view identifier) {
  std::string text(identifier);
  // Language tags use "-"; ICU's locale names use "_". Both name the same locale.
  icu::Locale locale = text.find('-') != std::string::npos && text.find('@') == std::string::npos
                           ? [&] {
                               UErrorCode status = U_ZERO_ERROR;
                               icu::Locale tagged = icu::Locale::forLanguageTag(text, status);
                               return U_SUCCESS(status) ? tagged : icu::Locale(text.c_str());
                             }()
                           : icu::Locale(text.c_str());
  identifier_ = locale.isBogus() ? text : std::string(locale.getName());
}

Locale Locale::current() { return Locale(currentIdentifier()); }

void Locale::setCurrent(std::optional<Locale> locale) {
  setCurrentIdentifier(locale ? std::optional<std::string>(locale->identifier()) : std::nullopt);
}

std::string Locale::currentIdentifier() {
  {
    std::lock_guard lock(localeSettings().mutex);
    if (localeSettings().identifier) return *localeSettings().identifier;
  }
  return icu::Locale::getDefault().getName();
}

std::optional<std::string> Locale::currentLanguageCode() { return languageCode(currentIdentifier()); }

void Locale::setCurrentIdentifier(std::optional<std::string> identifier) {
  std::lock_guard lock(localeSettings().mutex);
  localeSettings().identifier = std::move(identifier);
}

std::optional<std::string> Locale::languageCode(const std::string& identifier) {
  std::string icuIdentifier = identifier;
  std::replace(icuIdentifier.begin(), icuIdentifier.end(), '-', '_');
  icu::Locale locale(icuIdentifier.c_str());
  if (locale.isBogus()) return std::nullopt;
  std::string language = locale.getLanguage();
  // "_US" names a region without a language, which ends here.
  if (language.empty()) return std::nullopt;
  return language;
}

}  // namespace omcore
