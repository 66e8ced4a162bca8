#include "omcore/app/SectionListAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/app/SectionListParser.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/storage/MetaTableKeys.h"

namespace omcore {

namespace {

detail::PreparedRequest sectionListRequest(const Application& application,
                                           const std::optional<EnvironmentInfo>& environmentInfo) {
  Parameters parameters;
  parameters.set("complete", "true");
  parameters.set("id_required", "true");
  parameters.set("isRTLRequired", "true");
  parameters.set("omversion", "2.1");
  return detail::appRequest({
      .encodedPath = [link = application.appLinkName(), workSpace = application.workSpaceName()] {
        return URLPathConstants::sections(link, workSpace).getPath();
      },
      .parameters = std::move(parameters),
      .httpHeaders = {Request::Constants::deviceInfoHeader(true)},
      .isLanguageRequired = true,
      .allowDeviceLocale = true,
      .retryForNetworkConnectionLost = true,
      .environmentInfo = environmentInfo,
  });
}

}  // namespace

SectionListAPIService::SectionListAPIService(Application application, std::optional<EnvironmentInfo> environmentInfo,
                                             bool shouldCacheResponse)
    : SectionListAPIService(sectionListRequest(application, environmentInfo), application, environmentInfo,
                            shouldCacheResponse) {}

SectionListAPIService::SectionListAPIService(detail::PreparedRequest prepared, Application application,
                                             std::optional<EnvironmentInfo> environmentInfo,
                                             bool shouldCacheResponse)
    : networkService(std::make_shared<NetworkService>(nullptr, false)),
      customUrlRequest(std::move(prepared.request)),
      application(std::move(application)),
      environmentInfo(std::move(environmentInfo)),
      shouldCacheResponse(shouldCacheResponse),
      pathError_(std::move(prepared.pathError)) {}

Promise<SectionList> SectionListAPIService::execute() {
  if (pathError_) return Promise<SectionList>::rejected(*pathError_);
  if (!networkService) return Promise<SectionList>::rejected(CommonError::requestError(RequestError::invalidRequest));
  return networkService->fetchDataWithHTTPResponse(customUrlRequest, customUrlRequest.retryForNetworkConnectionLost)
      .map([app = application, environment = environmentInfo, cache = shouldCacheResponse](const HTTPDataResponse& reply) {
        SectionList list = SectionListParser(JSONDictionary(detail::replyObject(reply.data)), app, environment).parse();
        // Stored only once it parsed: an error reply must not replace the list kept for offline use.
        if (cache) detail::storeReply(reply.data, MetaTableKeys::sectionList(app.workSpaceName(), app.appLinkName(), environment));
        return list;
      });
}

}  // namespace omcore
