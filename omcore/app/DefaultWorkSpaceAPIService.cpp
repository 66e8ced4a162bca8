#include "omcore/app/DefaultWorkSpaceAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/app/AppRequest.h"
#include "omcore/app/AppReplyInternal.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/URLPathConstants.h"

namespace omcore {

Promise<bool> DefaultWorkSpaceAPIService::execute() {
  const detail::PreparedRequest prepared = detail::appRequest({
      .encodedPath = [name = workSpaceName] { return URLPathConstants::makeDefaultWorkSpace(name).getPath(); },
      .httpMethod = HTTPMethod::post,
      .isLanguageRequired = true,
      .allowDeviceLocale = true,
      .retryForNetworkConnectionLost = false,
  });
  if (prepared.pathError) return Promise<bool>::rejected(*prepared.pathError);
  const Request& request = prepared.request;
  auto transport = std::make_shared<NetworkService>(nullptr, false);
  return transport->fetchDataWithHTTPResponse(request, request.retryForNetworkConnectionLost)
      .map([](const HTTPDataResponse& reply) {
        return detail::hasSuccessCode(JSONDictionary(detail::replyObject(reply.data)));
      });
}

}  // namespace omcore
