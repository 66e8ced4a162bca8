/*
 * Holds one process-wide domain behind a mutex and builds each service URL from it on demand. A
 * new domain therefore shows in the next URL asked for, while strings already handed out keep the
 * old one.
 */
#include "omcore/core/PlatformDefaults.h"

#include <mutex>

namespace omcore {

namespace {

constexpr const char* defaultPlatformDomain = "mintara.example";

struct DefaultsSettings {
  std::mutex mutex;
  std::string domain = defaultPlatformDomain;
};

DefaultsSettings& defaultsSettings() {
  static DefaultsSettings* instance = new DefaultsSettings();  // never destroyed: usable during exit
  return *instance;
}

}  // namespace

std::string PlatformDefaults::platformDomain() {
  std::lock_guard lock(defaultsSettings().mutex);
  // The returned copy is made while the lock is still held, so another thread cannot replace the
  // text halfway through.
  return defaultsSettings().domain;
}

void PlatformDefaults::setPlatformDomain(std::string domain) {
  std::lock_guard lock(defaultsSettings().mutex);
  defaultsSettings().domain = domain.empty() ? std::string(defaultPlatformDomain) : std::move(domain);
}

// The URL functions lock through platformDomain, so they must not be called with the mutex already
// held: std::mutex is not recursive.
std::string PlatformDefaults::contactsURL() { return "https://contacts." + platformDomain(); }
std::string PlatformDefaults::crmURL() { return "https://crm." + platformDomain(); }
std::string PlatformDefaults::mapsURL() { return "https://maps." + platformDomain(); }
std::string PlatformDefaults::feedbackURL() { return "https://app." + platformDomain(); }
std::string PlatformDefaults::translationURL() { return "https://gadgets." + platformDomain(); }

}  // namespace omcore
