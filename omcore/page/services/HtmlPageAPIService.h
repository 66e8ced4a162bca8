#pragma once

#include <string>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// The text of an HTML view (GET "showHtmlViewApi.do" with "sharedBy", "appLinkName",
/// "viewLinkName", "om_deviceinfo" = "iOS" for the workspace "pensack" only, then the parameters of
/// the view's query as `FormQueryParserUtil` reads them, a repeated name sent again; header
/// "User-Agent: iOSAPISDK"; one retry on a lost connection). A reply of status 200-299 is
/// delivered as it came; rewriting it for a web view is the HTML pipeline's business.
class OMCORE_API HtmlPageAPIService {
 public:
  using ResultType = std::string;

  explicit HtmlPageAPIService(const ComponentProtocol& component);

  /// The reply as text. A status outside 200-299 that the transport lets through (404, 500, ...)
  /// rejects with `HTTPStatusError`: the server's error page is not the view. Bytes that are not
  /// UTF-8 reject with `ResponseError::invalidString`.
  Promise<std::string> execute() const;

  Request customUrlRequest;
};

}  // namespace omcore
