/*
 * Builds the requests for a page's AR assets and hands them to the shared AR download code. Each
 * service forms its request in its constructor, and execute() sends a copy of it, so a service can
 * be executed more than once. The marker and model services consult the AR cache first; the set
 * service asks the server each time and keeps nothing. Delegates are held weakly, so one that goes
 * away during a download is not kept alive by it.
 */
#include "omcore/media/PageARServices.h"

#include <stdexcept>
#include <utility>

#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/HostEnvironment.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/media/internal/ARDownloads.h"

namespace omcore {

namespace {

// A null page throws out of the service's constructor, before any request exists.
const ComponentProtocol& pageOf(const std::shared_ptr<const ComponentProtocol>& component) {
  if (!component) throw std::invalid_argument("a page AR service needs the page");
  return *component;
}

Request pageARRequest(const ComponentProtocol& page, std::string_view tail, std::string_view name, std::string value) {
  Parameters parameters;
  parameters.set(std::string(name), std::move(value));
  return Request(Request::WithPathAndBody{
      .path = URLPathConstants::pageAREndpoint(page.workSpaceName(), page.appLinkName(), page.linkName(), tail),
      .parameters = std::move(parameters),
      .allowDeviceLocale = false,
      .environmentInfo = page.environmentInfo(),
  });
}

}  // namespace

// pageOf reads component_ before it is moved from, because the class declares customUrlRequest
// ahead of component. With those two declarations swapped, pageOf would meet an emptied pointer
// and throw.
PageARSetFetchingAPIService::PageARSetFetchingAPIService(std::shared_ptr<const ComponentProtocol> component_,
                                                         const std::string& arSetDetailsForSetIds)
    : customUrlRequest(pageARRequest(pageOf(component_), APIPathKeys::arSets, "ar_set_ids", arSetDetailsForSetIds)),
      component(std::move(component_)) {}

Promise<PageARSetFetchingAPIService::ResultType> PageARSetFetchingAPIService::execute() const {
  return detail::RequestService<ResultType>{
      .request = customUrlRequest,
      // A page the platform does not have is told by the status, not as sets that do not read.
      .reader = detail::ReplyReader<ResultType>::successful(
          detail::ReplyReader<ResultType>::jsonObject(&detail::arSetsFromReply)),
  }.execute();
}

// The id text only shapes the request, while forARSets drives the cache lookup and the storing, so
// both must describe the same sets.
PageARMarkerFetchingAPIService::PageARMarkerFetchingAPIService(std::shared_ptr<const ComponentProtocol> component_,
                                                               const std::string& arMarkerDetailsForSetIds,
                                                               std::vector<ARSet> forARSets,
                                                               std::shared_ptr<ARCacherDelegate> cacherDelegate_)
    : customUrlRequest(
          pageARRequest(pageOf(component_), APIPathKeys::arMarkers, "ar_set_ids", arMarkerDetailsForSetIds)),
      component(std::move(component_)),
      cacherDelegate(cacherDelegate_),
      sets(std::move(forARSets)) {}

Promise<PageARMarkerFetchingAPIService::ResultType> PageARMarkerFetchingAPIService::execute() const {
  return detail::downloadARMarkers(customUrlRequest, sets, cacherDelegate);
}

// An empty file URL selects the page route; otherwise the URL is requested directly and the page
// only fills the header. Both branches call pageOf, so the page is required either way. The file
// path is the cache key on both routes.
PageARModelAssetFetchingAPIService::PageARModelAssetFetchingAPIService(
    std::shared_ptr<const ComponentProtocol> component_, const std::string& arModelAssetsFilePath,
    const std::string& arModelAssetsFileUrl, std::shared_ptr<ARCacherDelegate> cacheDelegate_)
    : customUrlRequest(arModelAssetsFileUrl.empty()
                           ? pageARRequest(pageOf(component_), APIPathKeys::arDownload, "filepath",
                                           arModelAssetsFilePath)
                           : detail::modelFileRequest(arModelAssetsFileUrl, nimbraParamsString(pageOf(component_)))),
      component(std::move(component_)),
      cacheDelegate(cacheDelegate_),
      filePath(arModelAssetsFilePath) {}

Promise<PageARModelAssetFetchingAPIService::ResultType> PageARModelAssetFetchingAPIService::execute() const {
  return detail::downloadARModel(customUrlRequest, filePath, cacheDelegate);
}

std::string PageARModelAssetFetchingAPIService::nimbraParamsString(const ComponentProtocol& component) {
  std::optional<Environment> environment;
  if (auto info = component.environmentInfo()) {
    environment = info->environment;
  } else {
    // Reached only when the page carries no environment info of its own.
    environment = detail::hostSelectedEnvironment();
  }
  return detail::fileStoreParameters(
      {
          {std::string(ARPageAPIKeys::module), std::string(ARPageAPIKeys::pages)},
          {std::string(ARPageAPIKeys::appLinkName), component.appLinkName()},
          {std::string(ARPageAPIKeys::pageLinkName), component.linkName()},
          {std::string(ARPageAPIKeys::sharedBy), component.workSpaceName()},
      },
      environment);
}

}  // namespace omcore
