#include "omcore/app/ApplicationAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/app/AppListParser.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/storage/MetaTableKeys.h"

namespace omcore {

namespace {

detail::PreparedRequest appListRequest(const std::optional<std::string>& workSpaceName) {
  Parameters parameters;
  parameters.set("complete", "true");
  parameters.set("id_required", "true");
  parameters.set("omversion", "2.1");
  return detail::appRequest({
      .encodedPath = [workSpaceName] { return URLPathConstants::applications(workSpaceName).getPath(); },
      .parameters = std::move(parameters),
      .isLanguageRequired = true,
      .allowDeviceLocale = false,
      .retryForNetworkConnectionLost = true,
  });
}

}  // namespace

ApplicationAPIService::ApplicationAPIService(std::optional<std::string> workSpaceName, bool shouldCacheResponse)
    : ApplicationAPIService(appListRequest(workSpaceName), workSpaceName, shouldCacheResponse) {}

ApplicationAPIService::ApplicationAPIService(detail::PreparedRequest prepared,
                                             std::optional<std::string> workSpaceName, bool shouldCacheResponse)
    : customUrlRequest(std::move(prepared.request)),
      shouldCacheResponse(shouldCacheResponse),
      workSpaceName(std::move(workSpaceName)),
      pathError_(std::move(prepared.pathError)) {}

Promise<AppList> ApplicationAPIService::execute() {
  if (pathError_) return Promise<AppList>::rejected(*pathError_);
  auto transport = std::make_shared<NetworkService>(nullptr, false);
  return transport->fetchDataWithHTTPResponse(customUrlRequest, customUrlRequest.retryForNetworkConnectionLost)
      .map([cache = shouldCacheResponse](const HTTPDataResponse& reply) {
        AppList list = AppListParser{JSONDictionary(detail::replyObject(reply.data))}.parse();
        // Stored only once it parsed: an error reply must not replace the list kept for offline use.
        if (cache) detail::storeReply(reply.data, MetaTableKeys::application());
        return list;
      });
}

}  // namespace omcore
