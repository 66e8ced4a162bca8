#include "omcore/collaboration/UserInfoAPIService.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "omcore/collaboration/CollaborationPaths.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"

namespace omcore {

UserInfoAPIService::UserInfoAPIService(bool shouldCacheResponse)
    : customUrlRequest(Request::WithPathAndBody{
          .path = detail::collaborationPaths::userInfo(),
          .parameters = {},
          .bodyParams = HTTPBody::none(),
          .httpMethod = HTTPMethod::get,
          .isAuthenticationRequired = true,
          .timeout = std::nullopt,
          .retryForNetworkConnectionLost = true,
          .isLanguageRequired = true,
          .allowDeviceLocale = true,
          .environmentInfo = std::nullopt,
      }),
      shouldCacheResponse_(shouldCacheResponse) {}

Promise<UserInfo> UserInfoAPIService::execute() const {
  auto transport = std::make_shared<NetworkService>(nullptr, false);
  return transport->fetchDataWithHTTPResponse(customUrlRequest, customUrlRequest.retryForNetworkConnectionLost)
      .map(Promises::defaultQueue(), [cache = shouldCacheResponse_](const HTTPDataResponse& reply) {
        UserInfo info = UserInfoParser().parse(toJsonDict(reply.data));
        // Stored only once the reply has proved readable, so a bad reply never replaces a good one.
        if (cache) DBManager::shared()->updateMeta(reply.data, MetaTableKeys::userInfo());
        return info;
      });
}

}  // namespace omcore
