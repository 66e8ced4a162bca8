#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/Result.h"
#include "omcore/form/model/ARContent.h"
#include "omcore/markup/XMLNode.h"
#include "omcore/media/ARCacher.h"
#include "omcore/page/services/MarkupKit.h"
#include "omcore/page/services/PageFunctionAPIService.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The host's entry to pages and HTML views. Each network operation builds one page service from
/// its arguments (the `PageInfo` is the service's component: its names address the page, its
/// open-URL query travels with the request, its environment selects the environment) and hands
/// the outcome to the completion handler exactly once, on the promise library's default queue,
/// except where an operation says it answers at once. A reply whose HTTP status is outside 200-299
/// fails with `HTTPStatusError` in every network operation, its body unread: a page or view the
/// server does not have answers 404, and its error object is never taken for the answer. The
/// façade keeps no state.
class OMCORE_API OMPageAPIService {
 public:
  OMPageAPIService() = delete;

  /// The HTML view's text as the server sent it (`HtmlPageAPIService`).
  static void fetchHTML(const PageInfo& for_, ResultCompletion<std::string> completionHandler);

  /// The page's markup as a page (`PageAPIService`); with `shouldCacheResponse` the markup is also
  /// kept for `fetchPageFromCache`.
  static void fetch(const PageInfo& for_, bool shouldCacheResponse, ResultCompletion<OMLKit::Page> completionHandler);

  /// The page from the markup kept by an earlier `fetch`, without the network: a page never kept
  /// fails with `OfflineError::noRecordFound`, kept markup that does not parse with
  /// `ResponseError::invalidXML`.
  static void fetchPageFromCache(const PageInfo& for_, ResultCompletion<OMLKit::Page> completionHandler);

  /// External data of the elements `forIds` as texts (`PageExternalDataAPIService`).
  static void fetchExternalData(const std::vector<std::string>& forIds, const PageInfo& pageInfo,
                                ResultCompletion<std::map<std::string, std::string>> completionHandler);

  /// Fresh markup of the elements `forIds` (`PageUpdatedOMLAPIService`).
  static void fetchUpdatedOML(const std::vector<std::string>& forIds, const PageInfo& pageInfo,
                              ResultCompletion<std::map<std::string, OMLKit::XMLNode>> completionHandler);

  /// Runs the server function behind a page button (`PageFunctionAPIService`). An action without
  /// an element id fails at once, inside this call, with `CommonError::responseError(invalidURL)`,
  /// and sends nothing. The arguments are written bare ("{name:value,...}"), so a query value the
  /// action passes that holds ",", "{" or "}" (a comma list such as "a,b" included), or a name
  /// holding one of those or ":", fails with `CommonError::requestError(invalidRequest)`, nothing
  /// sent; a ":" in a value ("10:30", "https://x/y") goes as it is.
  static void executeFunction(const OMLKit::PageActionProperties& forAction, const PageInfo& pageInfo,
                              ResultCompletion<ExecuteFuctionResult> completionHandler);

  /// An image of the page by its file name (`PageImageAPIService`), kept in the image cache
  /// (`Cacher::shared()`) under the request's URL without its authorization:
  /// - before configuration: `CommonError::authError(invalidAuthorization)` at once, inside this
  ///   call; a request that cannot be built: `CommonError::responseError(invalidURL)` at once;
  /// - an image in the cache answers `success` at once, inside this call, and sends nothing;
  /// - otherwise the image is downloaded (bounded as every file download); a status outside
  ///   200-299 fails with `HTTPStatusError` and is cached nowhere. Bytes that cannot be cached
  ///   still answer `success`.
  static void downloadImageForFileName(const std::string& forFileName, const PageInfo& pageInfo,
                                       ResultCompletion<Data> completionHandler);

  /// `OMAPIService::downloadImage` of the link with the page's workspace as the app owner and its
  /// app link name.
  static void downloadImageForUrlString(const std::string& forUrlString, const PageInfo& pageInfo,
                                        ResultCompletion<Data> completionHandler);

  /// Called once with the "Authorization" text the library's requests carry
  /// ("Orvo-oauthtoken " + token) and the host's error as it gave it; without a token, with no
  /// text. It runs on the thread on which the host hands back the token. Before configuration it
  /// is called at once with no text and `CommonError::authError(invalidAuthorization)`.
  using AuthStringCompletion = std::function<void(std::optional<std::string> authString, std::optional<Error> error)>;
  static void getAuthString(AuthStringCompletion withCompletion);

  /// The three fixed headers every request sends, each header value mapped to its header name:
  /// "iOS SDK" → "AGENT-TYPE", "iOSAPISDK" → "User-Agent", and the device information followed by
  /// ":codesignedapp=false" → "om_device_info".
  static std::map<std::string, std::string> getHTTPHeaders();

  /// The configured platform URL (`mintaraURL`), read afresh; nothing before configuration or when
  /// the host's configuration fails.
  static std::optional<std::string> getDomainURLString();

  // --- AR assets of a page (OMPageAPIServiceAR.cpp) ----------------------------------------------
  // Each runs one page AR service (omcore/media, PageARServices.h); `cacherDelegate` (held weakly)
  // unpacks the downloaded archives for the AR cache.

  /// The page's AR sets with the ids `forSetIds` (one text, sent as it is).
  static void fetchARSetDetails(const std::string& forSetIds, const PageInfo& for_,
                                ResultCompletion<std::vector<ARSet>> completionHandler);
  /// The markers of `forARSets`: none for no sets and those kept in the AR cache without a
  /// request, else downloaded as one archive and kept.
  static void fetchARMarkerDetails(const std::string& forSetIds, const std::vector<ARSet>& forARSets,
                                   std::shared_ptr<ARCacherDelegate> cacherDelegate, const PageInfo& for_,
                                   ResultCompletion<ARMarkerMap> completionHandler);
  /// A model's scene, kept in the AR cache under `forFilePath`: through the page without a
  /// `modelAssetUrl` (empty), else from that URL (the token only to the platform over https).
  static void fetchARModelAssets(const std::string& forFilePath, const std::string& modelAssetUrl,
                                 std::shared_ptr<ARCacherDelegate> cacherDelegate, const PageInfo& for_,
                                 ResultCompletion<Data> completionHandler);
};

}  // namespace omcore
