/*
 * Supplies the answers used when a host overrides nothing: the default language, absent user and
 * environment values, an empty `ouid` and a configuration built from the app's property list.
 * `configuration()` only forwards to the static `defaultConfiguration()`, so an overriding host
 * can still call the latter and adjust its result.
 */
#include "omcore/core/OMCoreFrameworkDelegate.h"

#include "omcore/core/AppConstants.h"
#include "omcore/core/ConfigurationError.h"
#include "omcore/core/PlatformDefaults.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/URLComponents.h"

namespace omcore {

LanguageCode ApplicationLocalicationDelegate::languageCode() { return LanguageCode::default_(); }

std::optional<std::string> AuthenticationDelegate::userName() { return std::nullopt; }
std::optional<std::string> AuthenticationDelegate::loginUserId() { return std::nullopt; }

std::optional<Environment> EnvironmentDelegate::selectedEnvironment() { return std::nullopt; }
std::optional<std::string> EnvironmentDelegate::selectedUserID() { return std::nullopt; }

std::string OMCoreFrameworkDelegate::ouid() { return {}; }

MintaraConfiguration OMCoreFrameworkDelegate::configuration() { return defaultConfiguration(); }

MintaraConfiguration OMCoreFrameworkDelegate::defaultConfiguration() {
  // Only the presence of the file is checked here; a file that cannot be read ends in the last
  // error below, as it leaves AppConstants without an app.
  if (!MockableConstants::mainBundle().pathForResource(MockableConstants::plistFileName,
                                                       MockableConstants::plistFileType)) {
    throw Error(ConfigurationError(
        "Its mandatory to implement func configuration() -> MintaraConfiguration if OMAppInfo.plist is not included"));
  }
  const auto& app = AppConstants::shared()->app;
  std::string host;
  if (app && app->PortalURL) {
    auto portal = URLComponents::fromString(*app->PortalURL);
    auto portalHost = portal ? portal->host() : std::nullopt;
    if (!portalHost || portalHost->empty()) throw Error(ConfigurationError("Invalid portal url found for key PortalURL"));
    host = *portalHost;
  } else if (app && app->MintaraDomain) {
    host = *app->MintaraDomain;
  } else {
    throw Error(ConfigurationError("MintaraDomain key is missing in OMAppInfo.plist"));
  }
  MintaraConfiguration configuration{"https://" + host, PlatformDefaults::crmURL(), PlatformDefaults::mapsURL()};
  configuration.feedbackURL = PlatformDefaults::feedbackURL();
  configuration.translationURL = PlatformDefaults::translationURL();
  return configuration;
}

}  // namespace omcore
