// The page façade's operations on a page's AR assets.

#include "omcore/facade/OMPageAPIService.h"

#include <memory>
#include <utility>

#include "omcore/core/APIRunner.h"
#include "omcore/media/PageARServices.h"

namespace omcore {

// The ids stay one string all the way into the service; nothing here splits or checks them. The
// page info is copied, so the caller's object may go away.
void OMPageAPIService::fetchARSetDetails(const std::string& forSetIds, const PageInfo& for_,
                                         ResultCompletion<std::vector<ARSet>> completionHandler) {
  loadAPI(PageARSetFetchingAPIService(std::make_shared<PageInfo>(for_), forSetIds), std::move(completionHandler));
}

// The delegate is moved into a service that holds it weakly, so the host must keep its own
// reference until the archive is unpacked.
void OMPageAPIService::fetchARMarkerDetails(const std::string& forSetIds, const std::vector<ARSet>& forARSets,
                                            std::shared_ptr<ARCacherDelegate> cacherDelegate, const PageInfo& for_,
                                            ResultCompletion<ARMarkerMap> completionHandler) {
  loadAPI(PageARMarkerFetchingAPIService(std::make_shared<PageInfo>(for_), forSetIds, forARSets,
                                         std::move(cacherDelegate)),
          std::move(completionHandler));
}

// Both the path and the URL go to the service, which picks the source: an empty `modelAssetUrl`
// means through the page. The delegate needs an owner outside this call here as well.
void OMPageAPIService::fetchARModelAssets(const std::string& forFilePath, const std::string& modelAssetUrl,
                                          std::shared_ptr<ARCacherDelegate> cacherDelegate, const PageInfo& for_,
                                          ResultCompletion<Data> completionHandler) {
  loadAPI(PageARModelAssetFetchingAPIService(std::make_shared<PageInfo>(for_), forFilePath, modelAssetUrl,
                                             std::move(cacherDelegate)),
          std::move(completionHandler));
}

}  // namespace omcore
