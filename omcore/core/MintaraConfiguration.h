#pragma once

#include <optional>
#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// The server base URLs the host delegate returns from `configuration()`.
struct OMCORE_API MintaraConfiguration {
  /// The platform's REST server with its scheme and no path ("https://" + host, optionally
  /// ":" + port); every request's server URL.
  std::string mintaraURL;
  std::optional<std::string> crmURL{};
  std::optional<std::string> mapsURL{};
  /// The key of the maps server's geocoding service (the report map's location search). The
  /// library holds no key of its own: without one the search fails before anything is sent.
  std::optional<std::string> mapsAPIKey{};

  /// The contacts server (user profile images): `mintaraURL` with the first label of its host
  /// replaced by "contacts" ("https://eu.platform.test" gives "https://contacts.platform.test", a
  /// one-label host becomes "contacts"); scheme, port and path are kept. When `mintaraURL` does
  /// not parse, has no host, or the result forms no URL: `PlatformDefaults::contactsURL()`.
  std::string getContactsServerUrl() const;

  friend bool operator==(const MintaraConfiguration&, const MintaraConfiguration&) = default;
};

}  // namespace omcore
