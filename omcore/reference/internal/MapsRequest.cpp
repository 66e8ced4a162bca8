#include "omcore/reference/internal/MapsRequest.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/core/internal/HostConfiguration.h"
#include "omcore/core/internal/NotConfigured.h"

namespace omcore::detail {

namespace {

bool isLoopbackHost(std::string_view host) {
  if (host == "localhost") return true;
  if (host.substr(0, 4) != "127.") return false;
  return host.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> mapsServerURL(std::string_view mapsURL) {
  auto components = URLComponents::fromString(mapsURL);
  if (!components || !components->scheme() || !components->percentEncodedHost()) return std::nullopt;
  const std::string scheme = asciiLowercased(*components->scheme());
  const std::string host = asciiLowercased(*components->percentEncodedHost());
  if (host.empty()) return std::nullopt;
  if (scheme != "https" && !(scheme == "http" && isLoopbackHost(host))) return std::nullopt;
  std::string server = scheme + "://" + host;
  if (auto port = components->port()) server += ":" + std::to_string(*port);
  return server;
}

std::variant<std::string, Error> configuredServer(std::optional<std::string> MintaraConfiguration::*setting) {
  const auto answer = hostConfiguration();
  if (!answer) return notConfigured();
  if (const auto* failure = std::get_if<Error>(&*answer)) return *failure;
  const auto& configured = std::get<MintaraConfiguration>(*answer).*setting;
  if (auto server = configured ? mapsServerURL(*configured) : std::nullopt) return std::move(*server);
  return Error(CommonError::requestError(RequestError::invalidURL));
}

Request mapsRequest(std::string_view path, Parameters parameters, std::optional<Error> paramsError) {
  std::optional<Error> reason = std::move(paramsError);
  std::shared_ptr<OMCoreFrameworkDelegate> delegate;
  std::string serverURL;
  if (!reason) {
    // The host's delegate goes with the request as its auth service.
    auto manager = SDKManager::shared();
    delegate = manager ? manager->sdkDelegate() : nullptr;
    auto server = configuredServer(&MintaraConfiguration::mapsURL);
    if (auto* failure = std::get_if<Error>(&server)) {
      reason = std::move(*failure);
    } else {
      serverURL = std::move(std::get<std::string>(server));
    }
  }
  // A request that cannot be sent carries its reason as its path's error: it is its build error,
  // so the request service rejects with it before anything is sent.
  Request::Path requestPath = reason ? Request::Path(Result<EncodedPath>::failure(*reason)) : Request::Path(std::string(path));
  return Request(Request::WithServerURL{
      .serverURL = reason ? std::string("https://invalid") : std::move(serverURL),
      .path = std::move(requestPath),
      .parameters = std::move(parameters),
      .bodyParams = HTTPBody::none(),
      .httpMethod = HTTPMethod::get,
      .httpHeaders = {},
      .authService = std::move(delegate),
      .isAuthenticationRequired = false,
      .isLanguageRequired = false,
      .allowDeviceLocale = false,
      .timeout = std::nullopt,
      .retryForNetworkConnectionLost = false,
      .environmentInfo = std::nullopt,
  });
}

std::string jsonStringText(std::string_view text) {
  if (!isValidUTF8(text)) throw Error(CommonError::requestError(RequestError::invalidRequest));
  return JSON(std::string(text)).dump();
}

std::string jsonObjectText(const JSON& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception&) {
    throw Error(CommonError::requestError(RequestError::invalidRequest));
  }
}

std::string withoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

std::vector<JSON> mapsReplyObjects(const Data& body) {
  JSON reply = decodeJSON(body);
  if (reply.is_discarded() || !reply.is_array()) throw Error(ResponseError::invalidJSON);
  std::vector<JSON> objects;
  objects.reserve(reply.size());
  for (auto& element : reply) {
    if (!element.is_object()) throw Error(ResponseError::invalidJSON);
    objects.push_back(std::move(element));
  }
  return objects;
}

}  // namespace omcore::detail
