#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Export.h"

namespace omcore {

/// One data centre that customer portals are reached through: its suffix (as portal replies and
/// the cache name it) and the two hosts portal requests go to there. A host may carry a port
/// ("127.0.0.1:8443"), so a deployment of the host's own, or the sample platform, can be one.
struct OMCORE_API PortalDataCenter {
  std::string suffix;
  /// Where the details lookup and the client registration go: "app.mintara.example".
  std::string platformHost;
  /// Where portal users sign in and out: "accounts.mintaraportal.example".
  std::string accountsHost;

  /// The centre of `suffix` with the deployment's own host names: "app." + suffix and
  /// "accounts." + the portal form of the suffix.
  static PortalDataCenter named(std::string suffix);

  friend bool operator==(const PortalDataCenter&, const PortalDataCenter&) = default;
};

/// The hosts of the deployment that runs customer portals.
///
/// The platform runs in several data centres, each named by a domain suffix: a base domain word, a
/// dot and a top-level label ("mintara.example"). A centre's platform host is "app." + its suffix;
/// its accounts service for portal users lives under the portal form of the suffix, in which the
/// base word is followed directly by "portal" ("accounts.mintaraportal.example"). The development
/// deployment has hosts of its own, which contain `developmentMarker`.
///
/// The data centres are a host setting (`setDataCenters`, `addDataCenter`) whose default is the
/// deployment's own list. A suffix that comes from a server reply or from the cache is accepted
/// only when it is on the list, and a portal request goes out only to one of the list's hosts (or
/// the development deployment's), so neither a reply nor a tampered cache can send a user's
/// password anywhere else: only the host's code decides where portal sign-in may go.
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

  /// The data centres portal requests may go to, the default one first. Unless the host set its
  /// own, the deployment's: `PortalDataCenter::named` of "mintara.example", "mintaraeu.example",
  /// "mintarain.example", "mintaraau.example", "mintarajp.example", "mintaraca.example",
  /// "mintarasa.example" and "mintarauk.example".
  static std::vector<PortalDataCenter> dataCenters();
  /// Replaces the data centres, the default one first; an empty list restores the deployment's.
  /// Centres with an empty suffix or host, and later centres of a suffix already listed, are left
  /// out. Requests already built keep their host. Thread-safe.
  static void setDataCenters(std::vector<PortalDataCenter> centers);
  /// Adds one centre after the others, replacing an earlier centre of the same suffix (the
  /// default stays first unless it is the one replaced). Thread-safe.
  static void addDataCenter(PortalDataCenter center);
  /// The centre of `suffix`, or nothing when it is not on the list.
  static std::optional<PortalDataCenter> dataCenter(std::string_view suffix);
  /// The default centre: the first of the list.
  static PortalDataCenter defaultDataCenter();

  /// Every data centre's suffix, the default one first.
  static std::vector<std::string> dataCenterSuffixes();
  /// Whether `suffix` is exactly one of `dataCenterSuffixes()`.
  static bool isKnownDataCenterSuffix(std::string_view suffix);

  /// The suffix with "portal" after its base word ("mintara.eu" → "mintaraportal.eu"); a text
  /// without a dot gets "portal" at its end.
  static std::string portalForm(std::string_view suffix);

  /// The platform hosts requests may go to: each centre's `platformHost`, and `developmentHost`.
  static bool isKnownPlatformHost(std::string_view host);
  /// The accounts hosts requests may go to: each centre's `accountsHost`, and the development
  /// deployment's accounts host.
  static bool isKnownAccountsHost(std::string_view host);
};

namespace detail {

/// Every occurrence of `from` in `text` replaced by `to`, left to right, case-sensitively; an
/// empty `from` changes nothing.
std::string replacingOccurrences(std::string text, std::string_view from, std::string_view to);

}  // namespace detail

}  // namespace omcore
