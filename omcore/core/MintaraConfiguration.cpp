/*
 * Derives the contacts server's address from the configured base URL and tests a configuration for
 * use. The two methods do not call each other: the first answers a URL it cannot work with by
 * falling back to the platform default, the second returns the first problem it finds as a value.
 */
#include "omcore/core/MintaraConfiguration.h"

#include <stdexcept>
#include <variant>

#include "omcore/core/PlatformDefaults.h"
#include "omcore/core/internal/ServerAddress.h"
#include "omcore/platform/Crypto.h"
#include "omcore/platform/SettingError.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/platform/Error.h"

namespace omcore {

std::string MintaraConfiguration::getContactsServerUrl() const {
  auto components = URLComponents::fromString(mintaraURL);
  if (!components || !components->percentEncodedHost() || components->percentEncodedHost()->empty()) {
    return PlatformDefaults::contactsURL();
  }
  const std::string& host = *components->percentEncodedHost();
  const auto firstDot = host.find('.');
  // The rest keeps its dot: "eu.platform.test" leaves ".platform.test", while "intranet" leaves
  // nothing and becomes plain "contacts".
  const std::string rest = firstDot == std::string::npos ? std::string() : host.substr(firstDot);
  try {
    components->setPercentEncodedHost("contacts" + rest);
  } catch (const Error& error) {  // a value URLComponents refuses
    // Only a usage error means a refused host; other errors go on to the caller.
    if (!error.is<UsageError>()) throw;
    return PlatformDefaults::contactsURL();
  }
  return components->string().value_or(PlatformDefaults::contactsURL());
}

std::optional<Error> MintaraConfiguration::check() const {
  auto parsed = detail::parseServerAddress(mintaraURL);
  if (auto* why = std::get_if<std::string>(&parsed)) return detail::unusableServerAddress(mintaraURL, std::move(*why));
  if (offlinePasswordKey && offlinePasswordKey->size() != sealKeySize) {
    return Error(SettingError{SettingError::Case::unusableKey, "offline password key", "",
                              std::to_string(sealKeySize) + " bytes needed, " +
                                  std::to_string(offlinePasswordKey->size()) + " given"});
  }
  return std::nullopt;
}

}  // namespace omcore
