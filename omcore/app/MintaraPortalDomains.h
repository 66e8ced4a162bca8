#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Export.h"

namespace omcore {

/// The hosts of the deployment that runs customer portals.
///
/// The platform runs in several data centres, each named by a domain suffix: a base domain word, a
/// dot and a top-level label ("mintara.example"). A centre's platform host is "app." + its suffix;
/// its accounts service for portal users lives under the portal form of the suffix, in which the
/// base word is followed directly by "portal" ("accounts.mintaraportal.example"). The development
/// deployment has hosts of its own, which contain `developmentMarker`.
///
/// The suffixes are a fixed list: a suffix that comes from a server reply or from the cache is
/// accepted only when it is on the list, and a portal request goes out only to one of the hosts
/// these suffixes (or the development deployment) produce, so neither a reply nor a tampered cache
/// can send a user's password anywhere else.
struct OMCORE_API MintaraPortalDomains {
  MintaraPortalDomains() = delete;

  /// The platform's server host in the default data centre.
  static constexpr const char* mintaraIDCDomain = "app.mintara.example";
  /// The accounts host for portal users in the default data centre.
  static constexpr const char* accountsIDCDomain = "accounts.mintaraportal.example";
  /// The default data centre's suffix.
  static constexpr const char* defaultDataCenterSuffix = "mintara.example";
  /// A word that only the development deployment's addresses contain.
  static constexpr const char* developmentMarker = "mintaradev";
  /// The platform's server host of the development deployment.
  static constexpr const char* developmentHost = "app.mintaradev.example";
  /// The platform domain (a dot and the default suffix) and its development form.
  static constexpr const char* platformDomain = ".mintara.example";
  static constexpr const char* developmentPlatformDomain = ".mintaradev.example";
  /// The portal domain (a dot and the portal form of the default suffix) and its development form.
  static constexpr const char* portalDomain = ".mintaraportal.example";
  static constexpr const char* developmentPortalDomain = ".mintaradevportal.example";

  /// Every data centre's suffix, the default one first.
  static const std::vector<std::string>& dataCenterSuffixes();
  /// Whether `suffix` is exactly one of `dataCenterSuffixes()`.
  static bool isKnownDataCenterSuffix(std::string_view suffix);

  /// The suffix with "portal" after its base word ("mintara.eu" → "mintaraportal.eu"); a text
  /// without a dot gets "portal" at its end.
  static std::string portalForm(std::string_view suffix);

  /// The platform hosts requests may go to: "app." + each suffix, and `developmentHost`.
  static bool isKnownPlatformHost(std::string_view host);
  /// The accounts hosts requests may go to: "accounts." + the portal form of each suffix, and the
  /// development deployment's accounts host.
  static bool isKnownAccountsHost(std::string_view host);
};

namespace detail {

/// Every occurrence of `from` in `text` replaced by `to`, left to right, case-sensitively; an
/// empty `from` changes nothing.
std::string replacingOccurrences(std::string text, std::string_view from, std::string_view to);

}  // namespace detail

}  // namespace omcore
