#pragma once

#include <string>

#include "omcore/core/Request.h"
#include "omcore/platform/Promise.h"
#include "omcore/reference/AddressElements.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Reverse geocoding on the host's maps server: the address at a point ("v1/query/rgeocode").
class OMCORE_API FormMapsAPIService {
 public:
  using ResultType = AddressMapInfo;

  /// Builds the GET request at once: the query "params" = {"lat":"<latitude>","lon":"<longitude>"}
  /// (each the shortest text that reads back as the value, "77.0" for 77), then "api_key". Never
  /// throws: a request that cannot be built fails when sent, nothing sent: without a usable maps
  /// URL (absent, or not https) with `CommonError::requestError(invalidURL)`, for a coordinate
  /// that is not finite or a key that is not UTF-8 with `CommonError::requestError(invalidRequest)`.
  FormMapsAPIService(double latitude, double longitude, const std::string& apiKey);

  /// Sends the request and reads the reply, a JSON object (else `ResponseError::invalidJSON`), on
  /// the promise library's default queue: one that holds the key "error", with any value, rejects
  /// with `CommonError::networkError(emptyResponse)`; any other is the hit
  /// (`AddressMapInfoParser::parseAddress`). Transport failures reject unchanged.
  Promise<AddressMapInfo> execute() const;

  Request customUrlRequest;
};

}  // namespace omcore
