#include "omcore/collaboration/AppContextAPIService.h"

#include <utility>

#include "omcore/app/SectionList.h"
#include "omcore/facade/OMAPIService.h"

namespace omcore {

void AppContextAPIService::fetchAppContext(const Application& for_, ResultCompletion<AppContext> completionHandler) {
  OMAPIService::fetchSectionList(
      for_, std::nullopt,
      [completion = std::move(completionHandler)](Result<SectionList> result) {
        // Already on the default queue: the section-list façade delivers there.
        detail::deliverResult(completion, result.match(
                                              [](const SectionList& list) {
                                                const Application& app = list.application;
                                                return Result<AppContext>::success(
                                                    AppContext{app.appId(), app.workSpaceID(), app.appLinkName()});
                                              },
                                              [](const Error& error) { return Result<AppContext>::failure(error); }));
      },
      false);
}

}  // namespace omcore
