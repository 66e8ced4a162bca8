#include "omcore/collaboration/internal/OperatorServer.h"

#include <libpsl.h>

#include <optional>
#include <string>

#include "omcore/core/MintaraError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/core/internal/HostConfiguration.h"
#include "omcore/core/internal/ServerAddress.h"
#include "omcore/reference/internal/MapsRequest.h"

namespace omcore::detail {

namespace {

/// An IP literal ("[::1]", "10.0.0.1"): it has no registrable domain and matches only itself.
bool isAddress(std::string_view host) {
  return host.starts_with('[') || host.find_first_not_of("0123456789.") == std::string_view::npos;
}

std::optional<ServerAddress> address(std::string_view url) {
  auto parsed = parseServerAddress(url);
  if (auto* server = std::get_if<ServerAddress>(&parsed)) return std::move(*server);
  return std::nullopt;
}

/// The public suffix list: the newest of the one built into libpsl and the system's copy, read once.
const psl_ctx_t* publicSuffixes() {
  static const psl_ctx_t* const suffixes = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);  // never freed: read while the process lives
    return latest != nullptr ? latest : psl_builtin();
  }();
  return suffixes;
}

/// The registrable domain of a lower-case host name ("mintara.co.uk" for "eu.mintara.co.uk"), or
/// nothing for a public suffix itself ("co.uk"), a single label or an address.
std::optional<std::string> registrableDomain(const std::string& host) {
  if (isAddress(host)) return std::nullopt;
  const psl_ctx_t* suffixes = publicSuffixes();
  if (suffixes == nullptr) return std::nullopt;
  const char* domain = psl_registrable_domain(suffixes, host.c_str());
  if (domain == nullptr || *domain == '\0') return std::nullopt;
  return std::string(domain);
}

}  // namespace

bool mayCarryPlatformToken(std::string_view serverURL, std::string_view mintaraURL) {
  const auto server = address(serverURL);
  const auto platform = address(mintaraURL);
  if (!server || !platform || server->scheme != "https" || platform->scheme != server->scheme) return false;
  if (server->effectivePort() != platform->effectivePort()) return false;
  const std::string serverHost = asciiLowercased(server->host);
  const std::string platformHost = asciiLowercased(platform->host);
  if (serverHost.empty() || platformHost.empty()) return false;
  if (serverHost == platformHost) return true;
  const auto serverDomain = registrableDomain(serverHost);
  return serverDomain && serverDomain == registrableDomain(platformHost);
}

std::variant<std::string, Error> tokenBearingServer(std::optional<std::string> MintaraConfiguration::*setting) {
  auto server = configuredServer(setting);
  if (std::holds_alternative<Error>(server)) return server;
  const auto answer = hostConfiguration();
  if (!answer) return server;  // unreachable: configuredServer needs the delegate
  if (const auto* failure = std::get_if<Error>(&*answer)) return *failure;
  if (!mayCarryPlatformToken(std::get<std::string>(server), std::get<MintaraConfiguration>(*answer).mintaraURL)) {
    return Error(CommonError::requestError(RequestError::invalidURL));
  }
  return server;
}

Request operatorRequest(const std::variant<std::string, Error>& server, Request::Path path, Parameters parameters,
                        HTTPBody body, std::vector<HTTPHeader> headers, bool withToken, bool allowDeviceLocale) {
  const Error* refusal = std::get_if<Error>(&server);
  const auto manager = SDKManager::shared();
  auto delegate = manager ? manager->sdkDelegate() : nullptr;
  return Request(Request::WithServerURL{
      .serverURL = refusal ? std::string("https://invalid") : std::get<std::string>(server),
      .path = refusal ? Request::Path(Result<EncodedPath>::failure(*refusal)) : std::move(path),
      .parameters = std::move(parameters),
      .bodyParams = std::move(body),
      .httpMethod = HTTPMethod::post,
      .httpHeaders = std::move(headers),
      // The delegate gives the language; without `withToken` it is never asked for a token.
      .authService = std::move(delegate),
      .isAuthenticationRequired = withToken,
      .isLanguageRequired = true,
      .allowDeviceLocale = allowDeviceLocale,
      .timeout = std::nullopt,
      .retryForNetworkConnectionLost = false,
      // The operator's servers know no environments: no "environment" or "demo_user_id" header, as
      // the feedback form's submit sends none.
      .environmentInfo = EnvironmentInfo{Environment::production, std::nullopt},
  });
}

}  // namespace omcore::detail
