/*
 * Turns each page operation of the host into a page service built from its arguments. Most
 * operations move that service and the completion handler into `loadAPI`; the cached page is asked
 * of the service directly, and an image by file name runs its own chain of cache lookup, download
 * and save. Nothing is stored here between calls: the shared `SDKManager` gives the delegate and
 * the configuration, and the shared `Cacher` keeps the images. Failures found before a request
 * starts are delivered through the same completion handler.
 */
#include "omcore/facade/OMPageAPIService.h"

#include <memory>
#include <utility>

#include "omcore/core/APIRunner.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/Request.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/internal/NotConfigured.h"
#include "omcore/facade/OMAPIService.h"
#include "omcore/page/services/HtmlPageAPIService.h"
#include "omcore/page/services/PageServices.h"
#include "omcore/storage/Cacher.h"

namespace omcore {

void OMPageAPIService::fetchHTML(const PageInfo& for_, ResultCompletion<std::string> completionHandler) {
  loadAPI(HtmlPageAPIService(for_), std::move(completionHandler));
}

void OMPageAPIService::fetch(const PageInfo& for_, bool shouldCacheResponse,
                             ResultCompletion<OMLKit::Page> completionHandler) {
  // The service gets its own copy of the page info on the heap, so the caller's `for_` need not
  // outlive this call.
  PageAPIService service(std::make_shared<PageInfo>(for_));
  // The flag has to be set before the next line, which moves the service away.
  service.shouldCacheResponse = shouldCacheResponse;
  loadAPI(std::move(service), std::move(completionHandler));
}

void OMPageAPIService::fetchPageFromCache(const PageInfo& for_, ResultCompletion<OMLKit::Page> completionHandler) {
  PageAPIService(std::make_shared<PageInfo>(for_)).fetchPageFromCache(std::move(completionHandler));
}

void OMPageAPIService::fetchExternalData(const std::vector<std::string>& forIds, const PageInfo& pageInfo,
                                         ResultCompletion<std::map<std::string, std::string>> completionHandler) {
  loadAPI(PageExternalDataAPIService(pageInfo, forIds), std::move(completionHandler));
}

void OMPageAPIService::fetchUpdatedOML(const std::vector<std::string>& forIds, const PageInfo& pageInfo,
                                       ResultCompletion<std::map<std::string, OMLKit::XMLNode>> completionHandler) {
  loadAPI(PageUpdatedOMLAPIService(pageInfo, forIds), std::move(completionHandler));
}

void OMPageAPIService::executeFunction(const OMLKit::PageActionProperties& forAction, const PageInfo& pageInfo,
                                       ResultCompletion<ExecuteFuctionResult> completionHandler) {
  // `make` yields nothing for an action without an element id, so the optional must be checked
  // before it is dereferenced below.
  auto service = PageFunctionAPIService::make(std::make_shared<PageInfo>(pageInfo), forAction);
  if (!service) {
    return detail::deliverResult(completionHandler, Result<ExecuteFuctionResult>::failure(
                                                        CommonError::responseError(ResponseError::invalidURL)));
  }
  loadAPI(std::move(*service), std::move(completionHandler));
}

void OMPageAPIService::downloadImageForFileName(const std::string& forFileName, const PageInfo& pageInfo,
                                                ResultCompletion<Data> completionHandler) {
  // Checked before the URL is built, so a call made too early reports the missing configuration
  // and not an invalid URL.
  if (!SDKManager::shared()) {
    return detail::deliverResult(completionHandler, Result<Data>::failure(detail::notConfigured()));
  }
  PageImageAPIService service(pageInfo, forFileName);
  // One URL serves twice: its absence shows that no request can be built, and its text is the
  // cache key for both the lookup and the later save.
  const auto url = service.imageUrl();
  if (!url) {
    return detail::deliverResult(completionHandler,
                                 Result<Data>::failure(CommonError::responseError(ResponseError::invalidURL)));
  }
  // The download step captures this pointer too, which keeps the cacher alive until the bytes are
  // saved.
  std::shared_ptr<Cacher> cacher = Cacher::shared();
  std::optional<Data> cached;
  try {
    cached = cacher->readDataForSourceUrl(*url);
  } catch (const Error&) {
    // A key that cannot be made now (the host's environment failed): a miss, so it is downloaded.
  }
  if (cached) return detail::deliverResult(completionHandler, Result<Data>::success(std::move(*cached)));

  // Both steps capture a copy of the handler: moving it into the first would leave the second with
  // nothing to call when the download fails.
  service.execute()
      .map(Promises::defaultQueue(),
           [cacher, key = *url, completionHandler](const Data& data) {
             // The save has its own try block, because an error leaving this step would skip the
             // delivery below and lose bytes that did arrive.
             try {
               cacher->save(data, key, std::nullopt);
             } catch (const Error&) {
               // The bytes are still the answer; the next call downloads them again.
             }
             detail::deliverResult(completionHandler, Result<Data>::success(data));
           })
      .catchError(Promises::defaultQueue(), [completionHandler](const Error& error) {
        detail::deliverResult(completionHandler, Result<Data>::failure(error));
      })
      .discardResult();
}

void OMPageAPIService::downloadImageForUrlString(const std::string& forUrlString, const PageInfo& pageInfo,
                                                 ResultCompletion<Data> completionHandler) {
  OMAPIService::downloadImage(forUrlString, pageInfo.workSpaceName(), pageInfo.appLinkName(),
                              std::move(completionHandler));
}

void OMPageAPIService::getAuthString(AuthStringCompletion withCompletion) {
  // Calling an empty `std::function` throws, so a missing completion ends the call before the host
  // is asked for a token.
  if (!withCompletion) return;
  auto manager = SDKManager::shared();
  // A missing manager and a manager without a delegate both end as a null delegate, so one check
  // covers them.
  auto delegate = manager ? manager->sdkDelegate() : nullptr;
  if (!delegate) {
    // Nothing to ask; saying so beats leaving the caller waiting for an answer that never comes.
    withCompletion(std::nullopt, detail::notConfigured());
    return;
  }
  // The completion is copied into the callback, since the host may answer after this method has
  // returned.
  delegate->fetchAccessToken([withCompletion](std::optional<std::string> token, std::optional<Error> error) {
    // Tested first so that a bare prefix is never handed out as an authorization text.
    if (!token) return withCompletion(std::nullopt, std::move(error));
    // The token "test-token" becomes "Orvo-oauthtoken test-token"; an error the host sends along
    // with a token is passed on too.
    withCompletion("Orvo-oauthtoken " + *token, std::move(error));
  });
}

std::map<std::string, std::string> OMPageAPIService::getHTTPHeaders() {
  return {
      {"iOS SDK", "AGENT-TYPE"},
      {Request::Constants::userAgentHeader.value, Request::Constants::userAgentHeader.name},
      {Request::Constants::deviceInfoHeader(true).value, Request::Constants::deviceInfoHeader(true).name},
  };
}

std::optional<std::string> OMPageAPIService::getDomainURLString() {
  auto manager = SDKManager::shared();
  if (!manager) return std::nullopt;
  // Reading the configuration can throw, and the caller then gets the same empty answer as before
  // configuration, so the two cases cannot be told apart.
  try {
    return manager->configuration().mintaraURL;
  } catch (const std::exception&) {
    // The library's errors and the default configuration's `ConfigurationError` alike.
    return std::nullopt;
  }
}

}  // namespace omcore
