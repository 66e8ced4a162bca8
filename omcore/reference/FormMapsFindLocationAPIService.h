#pragma once

#include <string>

#include "omcore/core/Request.h"
#include "omcore/platform/Promise.h"
#include "omcore/reference/AddressElements.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Geocoding on the host's maps server: the point of a typed address ("v1/query/geocode").
class OMCORE_API FormMapsFindLocationAPIService {
 public:
  using ResultType = AddressMapInfo;

  /// Builds the GET request at once. The query: "params", then "alevel" = "10" unless the
  /// elements hold only address lines, then "api_key". "params" is "{" + `queryString()` + "}"
  /// (the members written by the JSON writer), or, for address lines only, "{ q: " + the JSON
  /// string of `regionalValue()` + " }" (quoted and escaped, so the text stays one value). Never
  /// throws: a request that cannot be built fails when sent, nothing sent: without a usable maps
  /// URL with `CommonError::requestError(invalidURL)`, for parts or a key that are not UTF-8 with
  /// `CommonError::requestError(invalidRequest)`.
  FormMapsFindLocationAPIService(const AddressElements& addressElements, const std::string& apiKey);

  /// Sends the request and reads the reply, a JSON list of objects (else
  /// `ResponseError::invalidJSON`), on the promise library's default queue. The first hit must
  /// exist and hold only texts, and its "lat" and "lon" must read whole in the C notation, else
  /// the promise rejects with `ParserGeneralError::invalidValue`. The result is its
  /// "display_name" (empty when absent), that point and this service's own `addressElements`.
  Promise<AddressMapInfo> execute() const;

  Request customUrlRequest;
  /// The elements asked for, handed back with the point.
  AddressElements addressElements;
};

}  // namespace omcore
