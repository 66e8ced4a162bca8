#pragma once

#include <string>

#include "omcore/app/Component.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Reads the address of a pivot report's web page from the reply of its records request.
struct OMCORE_API PivotComponentParser {
  /// The reply object.
  explicit PivotComponentParser(JSONDictionary reply);

  /// "url" must be text (a number is not one): else `ParserGeneralError::keyNotFound`. The text
  /// must form a URL (not empty, a valid URI reference): else `ResponseError::invalidURL`. The
  /// result is that text.
  std::string parse() const;

  JSONDictionary reply;
};

/// Asks the server for the page address of a pivot table or chart, to be shown in a web view.
class OMCORE_API PivotComponentAPIService {
 public:
  /// The page's URL text.
  using ResultType = std::string;

  /// GET "/mobileapi/v2/<workspace>/<app>/view/<report>/viewrecords" with "deviceType" ("2" on a
  /// phone, "3" otherwise), "omversion" = "2.2" and "viewmeta" = "true", then the language items;
  /// retried once when the connection is lost; the component's environment. Never throws.
  explicit PivotComponentAPIService(const ComponentProtocol& component);

  /// The URL, read on the promise library's default queue by `PivotComponentParser`. Transport
  /// errors and `ResponseError::invalidJSON` reject unchanged, as do the parser's errors.
  Promise<std::string> execute() const;

  Request customUrlRequest;
};

}  // namespace omcore
