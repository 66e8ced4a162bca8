#include "omcore/core/PlatformDefaults.h"

#include <mutex>

namespace omcore {

namespace {

constexpr const char* defaultPlatformDomain = "mintara.example";

struct Settings {
  std::mutex mutex;
  std::string domain = defaultPlatformDomain;
};

Settings& settings() {
  static Settings* instance = new Settings();  // never destroyed: usable during exit
  return *instance;
}

}  // namespace

std::string PlatformDefaults::platformDomain() {
  std::lock_guard lock(settings().mutex);
  return settings().domain;
}

void PlatformDefaults::setPlatformDomain(std::string domain) {
  std::lock_guard lock(settings().mutex);
  settings().domain = domain.empty() ? std::string(defaultPlatformDomain) : std::move(domain);
}

std::string PlatformDefaults::contactsURL() { return "https://contacts." + platformDomain(); }
std::string PlatformDefaults::crmURL() { return "https://crm." + platformDomain(); }
std::string PlatformDefaults::mapsURL() { return "https://maps." + platformDomain(); }

}  // namespace omcore
