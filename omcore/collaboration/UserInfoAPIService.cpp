/*
 * Fetches the signed-in user's details with a request built at creation, and lets the shared
 * request service parse the reply and, if asked, store it.
 */
#include "omcore/collaboration/UserInfoAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/core/internal/RequestService.h"
#include "omcore/storage/internal/MetaCache.h"

namespace omcore {

UserInfoAPIService::UserInfoAPIService(bool shouldCacheResponse)
    : customUrlRequest(Request::WithPathAndBody{.path = URLPathConstants::userInfo(),
                                                .retryForNetworkConnectionLost = true}),
      shouldCacheResponse_(shouldCacheResponse) {}

Promise<UserInfo> UserInfoAPIService::execute() const {
  // The default ReplyCache stores nothing, so a call without caching leaves an earlier row as it
  // was.
  return detail::RequestService<UserInfo>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<UserInfo>::jsonObject([](const JSON& reply) { return UserInfoParser().parse(reply); }),
      .cache = shouldCacheResponse_ ? detail::metaCache(MetaTableKeys::userInfo()) : detail::ReplyCache{},
  }.execute();
}

}  // namespace omcore
