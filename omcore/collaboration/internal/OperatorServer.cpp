#include "omcore/collaboration/internal/OperatorServer.h"

#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/core/internal/HostConfiguration.h"
#include "omcore/core/internal/ServerAddress.h"
#include "omcore/reference/internal/MapsRequest.h"

namespace omcore::detail {

namespace {

std::vector<std::string_view> labels(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

/// An IP literal ("[::1]", "10.0.0.1"): its labels mean nothing.
bool isAddress(std::string_view host) {
  return host.starts_with('[') || host.find_first_not_of("0123456789.") == std::string_view::npos;
}

std::optional<ServerAddress> address(std::string_view url) {
  auto parsed = parseServerAddress(url);
  if (auto* server = std::get_if<ServerAddress>(&parsed)) return std::move(*server);
  return std::nullopt;
}

}  // namespace

bool mayCarryPlatformToken(std::string_view serverURL, std::string_view mintaraURL) {
  const auto server = address(serverURL);
  const auto platform = address(mintaraURL);
  if (!server || !platform || server->scheme != "https") return false;
  const std::string serverHost = asciiLowercased(server->host);
  const std::string platformHost = asciiLowercased(platform->host);
  if (serverHost.empty()) return false;
  if (serverHost == platformHost) return true;
  if (isAddress(serverHost) || isAddress(platformHost)) return false;
  const auto serverLabels = labels(serverHost);
  const auto platformLabels = labels(platformHost);
  if (platformLabels.size() < 3 || serverLabels.size() != platformLabels.size()) return false;
  for (std::size_t i = 1; i < platformLabels.size(); ++i) {
    if (serverLabels[i] != platformLabels[i] || serverLabels[i].empty()) return false;
  }
  return !serverLabels[0].empty();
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
