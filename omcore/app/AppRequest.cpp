#include "omcore/app/AppRequest.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "omcore/core/MintaraError.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/Error.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"

namespace omcore::detail {

PreparedRequest appRequest(AppRequestOptions options) {
  std::optional<Error> pathError;
  std::string path = "/";
  try {
    path = options.encodedPath();
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  } catch (const Error& error) {
    pathError = error;
    path = "/";
  }
  Request request(Request::WithPathAndBody{
      .path = "/",
      .parameters = std::move(options.parameters),
      .bodyParams = {},
      .httpMethod = options.httpMethod,
      .isAuthenticationRequired = true,
      .timeout = std::nullopt,
      .retryForNetworkConnectionLost = options.retryForNetworkConnectionLost,
      .isLanguageRequired = options.isLanguageRequired,
      .allowDeviceLocale = options.allowDeviceLocale,
      .environmentInfo = std::move(options.environmentInfo),
  });
  // The path is set encoded: the names in it are escaped already and must not be escaped twice.
  try {
    request.urlComponents.setPercentEncodedPath(path);
  } catch (const std::invalid_argument&) {
    // Encoded segments always form a valid path; anything else is not sent.
    pathError = Error(RequestError::invalidURL);
  }
  // The service's own headers go first, as if they had been given to the initialiser.
  request.httpHeaders.insert(request.httpHeaders.begin(), options.httpHeaders.begin(), options.httpHeaders.end());
  return PreparedRequest{std::move(request), std::move(pathError)};
}

JSON replyObject(const Data& body) { return toJsonDict(body); }

void storeReply(const Data& body, const MetaTableKeys& key) noexcept {
  try {
    DBManager::shared()->updateMeta(body, key);
  } catch (const Error& e) {
    detail::warn("cache", "a reply was not cached: " + e.description());
  }
}

}  // namespace omcore::detail
