#include "omcore/app/FontAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/app/AppRequest.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"

namespace omcore {

namespace {

Request fontRequest(const std::string& fontName) {
  Parameters parameters;
  parameters.set("font_name", fontName);
  // The font path has no names in it, so it cannot fail.
  detail::PreparedRequest prepared = detail::appRequest({
      .encodedPath = [] { return URLPathConstants::font().getPath(); },
      .parameters = std::move(parameters),
      .isLanguageRequired = false,
      .allowDeviceLocale = false,
      .retryForNetworkConnectionLost = false,
  });
  return std::move(prepared.request);
}

}  // namespace

FontAPIService::FontAPIService(const std::string& fontName)
    : networkService(std::make_shared<NetworkService>(nullptr, false)), customUrlRequest(fontRequest(fontName)) {}

Promise<std::optional<JSON>> FontAPIService::execute() {
  if (!networkService) return Promise<std::optional<JSON>>::rejected(CommonError::requestError(RequestError::invalidRequest));
  return networkService->fetchDataWithHTTPResponse(customUrlRequest, customUrlRequest.retryForNetworkConnectionLost)
      .map([](const HTTPDataResponse& reply) -> std::optional<JSON> {
        JSON object = detail::replyObject(reply.data);
        if (auto details = JSONDictionary(std::move(object)).object("response")) return details->jsonDict();
        return std::nullopt;
      });
}

}  // namespace omcore
