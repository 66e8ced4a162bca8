/*
 * Reports exceptions that escape completion handlers and starts the requests for apps, workspaces
 * and navigation. Each service function wraps its arguments in a request object and passes it to
 * `loadAPI` together with the completion handler. The functions return nothing and check nothing
 * themselves, so outcomes are delivered through the handler.
 */
#include "omcore/core/OMAPIService.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace omcore::detail {

// Rethrows the stored exception only to find its type; a type that is neither `std::exception` nor
// `Error` keeps the initial text. The pointer must not be null, as `std::rethrow_exception`
// requires an exception. Because of `noexcept`, anything thrown outside the `try` or inside a
// handler ends the process.
void reportCompletionHandlerException(std::exception_ptr exception) noexcept {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (const Error& e) {
    what = e.description();
  } catch (...) {
  }
  std::fprintf(stderr, "omcore: a completion handler threw an exception that nobody caught: %s\n", what.c_str());
}

}  // namespace omcore::detail

// -------------------------------------------------------------------------------------------------
// Apps, workspaces and navigation

#include <nlohmann/json.hpp>

#include "omcore/app/ApplicationAPIService.h"
#include "omcore/app/ComponentsAPIService.h"
#include "omcore/app/DefaultWorkSpaceAPIService.h"
#include "omcore/app/FontAPIService.h"
#include "omcore/app/SectionListAPIService.h"
#include "omcore/app/WorkSpaceAPIService.h"

namespace omcore {

void OMAPIService::fetchWorkSpaceInfo(bool shouldCacheResponse, ResultCompletion<WorkSpaces> completionHandler) {
  loadAPI(std::make_shared<WorkSpaceAPIService>(shouldCacheResponse), std::move(completionHandler));
}

void OMAPIService::setDefaultWorkSpace(const std::string& workSpaceName, ResultCompletion<bool> completionHandler) {
  loadAPI(std::make_shared<DefaultWorkSpaceAPIService>(workSpaceName), std::move(completionHandler));
}

// An absent workspace name is passed on as absent; no default is filled in here. The caching flag
// comes last, whereas `fetchWorkSpaceInfo` takes it first.
void OMAPIService::fetchAppList(std::optional<std::string> workSpaceName, ResultCompletion<AppList> completionHandler,
                                bool shouldCacheResponse) {
  loadAPI(std::make_shared<ApplicationAPIService>(std::move(workSpaceName), shouldCacheResponse),
          std::move(completionHandler));
}

void OMAPIService::fetchSectionList(const Application& for_, std::optional<EnvironmentInfo> environmentInfo,
                                    ResultCompletion<SectionList> completionHandler, bool shouldCacheResponse) {
  loadAPI(std::make_shared<SectionListAPIService>(for_, std::move(environmentInfo), shouldCacheResponse),
          std::move(completionHandler));
}

void OMAPIService::fetchComponents(std::shared_ptr<const ApplicationProtocol> for_,
                                   std::vector<std::string> componentLinkNames,
                                   std::optional<EnvironmentInfo> environmentInfo,
                                   ResultCompletion<std::vector<Component>> completionHandler) {
  // This request object is passed as a plain temporary, unlike the others here, which go through a
  // shared pointer.
  loadAPI(ComponentsAPIService(std::move(for_), std::move(componentLinkNames), std::move(environmentInfo)),
          std::move(completionHandler));
}

void OMAPIService::fetchFontDetails(const std::string& fontName,
                                    ResultCompletion<std::optional<JSON>> completionHandler) {
  loadAPI(std::make_shared<FontAPIService>(fontName), std::move(completionHandler));
}

}  // namespace omcore
