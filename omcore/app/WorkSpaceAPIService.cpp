#include "omcore/app/WorkSpaceAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/app/AppRequest.h"
#include "omcore/app/WorkSpaceParser.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/storage/MetaTableKeys.h"

namespace omcore {

Promise<WorkSpaces> WorkSpaceAPIService::execute() {
  const detail::PreparedRequest prepared = detail::appRequest({
      .encodedPath = [] { return URLPathConstants::workSpace().getPath(); },
      .isLanguageRequired = true,
      .allowDeviceLocale = true,
      .retryForNetworkConnectionLost = false,
  });
  if (prepared.pathError) return Promise<WorkSpaces>::rejected(*prepared.pathError);
  const Request& request = prepared.request;
  auto transport = std::make_shared<NetworkService>(nullptr, false);
  return transport->fetchDataWithHTTPResponse(request, request.retryForNetworkConnectionLost)
      .map([cache = shouldCacheResponse](const HTTPDataResponse& reply) {
        WorkSpaces parsed = WorkSpaceParser{JSONDictionary(detail::replyObject(reply.data))}.parse();
        if (cache) detail::storeReply(reply.data, MetaTableKeys::workSpace());
        return parsed;
      });
}

}  // namespace omcore
