/*
 * Turns an app and an environment into one GET request and its reply into a SectionList. The
 * constructor prepares the request and the transport, and execute() hands both to RequestService
 * together with a reader, which runs the parser, and a cache target. That target is an empty
 * ReplyCache when caching is off.
 */
#include "omcore/app/SectionListAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/app/SectionListParser.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/storage/internal/MetaCache.h"

namespace omcore {

namespace {

Request sectionListRequest(const Application& application, const std::optional<EnvironmentInfo>& environmentInfo) {
  Parameters parameters;
  parameters.set("complete", "true");
  parameters.set("id_required", "true");
  parameters.set("isRTLRequired", "true");
  parameters.set("omversion", "2.1");
  Request request(Request::WithPathAndBody{
      .path = URLPathConstants::sections(application.appLinkName(), application.workSpaceName()),
      .parameters = std::move(parameters),
      .retryForNetworkConnectionLost = true,
      .environmentInfo = environmentInfo,
  });
  // The service's own header goes before the environment headers.
  request.httpHeaders.insert(request.httpHeaders.begin(), Request::Constants::deviceInfoHeader(true));
  return request;
}

}  // namespace

// The header declares customUrlRequest before application and environmentInfo, so the request is
// built while the parameters still hold their values. Declaring it after them would build the
// request from moved-from objects.
SectionListAPIService::SectionListAPIService(Application application, std::optional<EnvironmentInfo> environmentInfo,
                                             bool shouldCacheResponse)
    : networkService(std::make_shared<NetworkService>(nullptr, false)),
      customUrlRequest(sectionListRequest(application, environmentInfo)),
      application(std::move(application)),
      environmentInfo(std::move(environmentInfo)),
      shouldCacheResponse(shouldCacheResponse) {}

Promise<SectionList> SectionListAPIService::execute() {
  // The request is copied, and the reader captures its own copies of the app and environment, so
  // parsing does not reach back into this service object.
  return detail::RequestService<SectionList>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<SectionList>::jsonObject([app = application, environment = environmentInfo](
                                                                 const JSON& reply) {
        return SectionListParser(JSONDictionary(reply), app, environment).parse();
      }),
      // An error reply must not replace the list kept for offline use.
      .cache = shouldCacheResponse ? detail::metaCache(MetaTableKeys::sectionList(application.workSpaceName(), application.appLinkName(), environmentInfo))
                                   : detail::ReplyCache{},
      .transport = networkService,
  }.execute();
}

}  // namespace omcore
