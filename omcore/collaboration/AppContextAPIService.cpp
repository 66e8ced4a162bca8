#include "omcore/collaboration/AppContextAPIService.h"

#include <memory>
#include <utility>

#include "omcore/app/SectionList.h"
#include "omcore/app/SectionListAPIService.h"
#include "omcore/core/APIRunner.h"

namespace omcore {

void AppContextAPIService::fetchAppContext(const Application& for_, ResultCompletion<AppContext> completionHandler) {
  // The section-list service itself, composed here rather than called through the façade, which
  // sits above this layer.
  auto service = std::make_shared<SectionListAPIService>(for_, std::nullopt, false);
  Promise<AppContext> context = detail::executeService(*service).map([](const SectionList& list) {
    const Application& app = list.application;
    return AppContext{app.appId(), app.workSpaceID(), app.appLinkName()};
  });
  detail::deliverOutcome(context, std::move(completionHandler));
}

}  // namespace omcore
