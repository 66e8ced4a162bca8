#include "omcore/core/MintaraConfiguration.h"

#include <stdexcept>

#include "omcore/core/PlatformDefaults.h"
#include "omcore/platform/URLComponents.h"

namespace omcore {

std::string MintaraConfiguration::getContactsServerUrl() const {
  auto components = URLComponents::fromString(mintaraURL);
  if (!components || !components->percentEncodedHost() || components->percentEncodedHost()->empty()) {
    return PlatformDefaults::contactsURL();
  }
  const std::string& host = *components->percentEncodedHost();
  const auto firstDot = host.find('.');
  const std::string rest = firstDot == std::string::npos ? std::string() : host.substr(firstDot);
  try {
    components->setPercentEncodedHost("contacts" + rest);
  } catch (const std::invalid_argument&) {
    return PlatformDefaults::contactsURL();
  }
  return components->string().value_or(PlatformDefaults::contactsURL());
}

}  // namespace omcore
