#include "omcore/platform/Locale.h"

#include <unicode/locid.h>

#include <algorithm>
#include <mutex>

namespace omcore {

namespace {

struct Settings {
  std::mutex mutex;
  std::optional<std::string> identifier;
};

Settings& settings() {
  static Settings* instance = new Settings();  // never destroyed: usable during exit
  return *instance;
}

}  // namespace

std::string Locale::currentIdentifier() {
  {
    std::lock_guard lock(settings().mutex);
    if (settings().identifier) return *settings().identifier;
  }
  return icu::Locale::getDefault().getName();
}

std::optional<std::string> Locale::currentLanguageCode() { return languageCode(currentIdentifier()); }

void Locale::setCurrentIdentifier(std::optional<std::string> identifier) {
  std::lock_guard lock(settings().mutex);
  settings().identifier = std::move(identifier);
}

std::optional<std::string> Locale::languageCode(const std::string& identifier) {
  std::string icuIdentifier = identifier;
  std::replace(icuIdentifier.begin(), icuIdentifier.end(), '-', '_');
  icu::Locale locale(icuIdentifier.c_str());
  if (locale.isBogus()) return std::nullopt;
  std::string language = locale.getLanguage();
  if (language.empty()) return std::nullopt;
  return language;
}

}  // namespace omcore
