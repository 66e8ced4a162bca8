/*
 * Turns a locale name into ICU's canonical identifier and keeps one process-wide override, which
 * current() prefers over ICU's default and setCurrent() replaces.
 */
#include "omcore/core/Locale.h"

#include <mutex>

#include <unicode/locid.h>

namespace omcore {

namespace {

std::mutex& currentMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<Locale>& hostLocale() {
  static std::optional<Locale> locale;
  return locale;
}

}  // namespace

Locale::Locale(std::string_view identifier) {
  std::string text(identifier);
  // Language tags use "-"; ICU's locale names use "_". Both name the same locale.
  icu::Locale locale = text.find('-') != std::string::npos && text.find('@') == std::string::npos
                           ? [&] {
                               // Text that ICU rejects as a language tag is read again as an ICU
                               // locale name instead of failing.
                               UErrorCode status = U_ZERO_ERROR;
                               icu::Locale tagged = icu::Locale::forLanguageTag(text, status);
                               return U_SUCCESS(status) ? tagged : icu::Locale(text.c_str());
                             }()
                           : icu::Locale(text.c_str());
  identifier_ = locale.isBogus() ? text : std::string(locale.getName());
}

Locale Locale::current() {
  {
    std::lock_guard lock(currentMutex());
    // The copy is made while the lock is held, so a concurrent setCurrent() cannot change it
    // midway.
    if (hostLocale()) return *hostLocale();
  }
  return Locale(icu::Locale::getDefault().getName());
}

void Locale::setCurrent(std::optional<Locale> locale) {
  std::lock_guard lock(currentMutex());
  // Passing std::nullopt makes current() fall through to ICU's default again.
  hostLocale() = std::move(locale);
}

}  // namespace omcore
