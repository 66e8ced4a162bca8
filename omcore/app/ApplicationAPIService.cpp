/*
 * The constructor turns the workspace name into a path with a fixed query, and `execute()` hands
 * the stored request to a `RequestService` made for that call. Its reader passes the JSON object
 * to `AppListParser`, and `shouldCacheResponse` is read at that moment to pick the cache.
 */
#include "omcore/app/ApplicationAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/app/AppListParser.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/storage/internal/MetaCache.h"

namespace omcore {

namespace {

Parameters appListParameters() {
  // The order of these calls is the order of the query, which the end-to-end test compares as a
  // list.
  Parameters parameters;
  parameters.set("complete", "true");
  parameters.set("id_required", "true");
  parameters.set("omversion", "2.1");
  return parameters;
}

}  // namespace

// Members initialise in declaration order, `customUrlRequest` first, so the path is built from the
// parameter before `std::move` takes it.
ApplicationAPIService::ApplicationAPIService(std::optional<std::string> workSpaceName, bool shouldCacheResponse)
    : customUrlRequest(Request::WithPathAndBody{.path = URLPathConstants::applications(workSpaceName),
                                                .parameters = appListParameters(),
                                                .retryForNetworkConnectionLost = true,
                                                .allowDeviceLocale = false}),
      shouldCacheResponse(shouldCacheResponse),
      workSpaceName(std::move(workSpaceName)) {}

Promise<AppList> ApplicationAPIService::execute() {
  return detail::RequestService<AppList>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<AppList>::jsonObject(
          [](const JSON& reply) { return AppListParser{JSONDictionary(reply)}.parse(); }),
      // One entry for every workspace; an error reply must not replace the list kept for offline use.
      .cache = shouldCacheResponse ? detail::metaCache(MetaTableKeys::application()) : detail::ReplyCache{},
  }.execute();
}

}  // namespace omcore
