#include "omcore/reference/FormMapsAPIService.h"

#include "omcore/core/CoordinateText.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "omcore/core/MintaraError.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/reference/AddressMapInfoParser.h"
#include "omcore/reference/internal/MapsRequest.h"

namespace omcore {

namespace {

Request reverseGeocodeRequest(double latitude, double longitude, const std::string& apiKey) {
  Parameters parameters;
  std::optional<Error> problem;
  // A key that is not UTF-8 would be dropped from the query, and the request sent without it.
  if (!std::isfinite(latitude) || !std::isfinite(longitude) || !detail::isValidUTF8(apiKey)) {
    problem = Error(CommonError::requestError(RequestError::invalidRequest));
  } else {
    JSON point = JSON::object();
    point["lat"] = coordinateText(latitude);
    point["lon"] = coordinateText(longitude);
    parameters.set("params", point.dump());
  }
  parameters.set("api_key", apiKey);
  return detail::mapsRequest("v1/query/rgeocode", std::move(parameters), std::move(problem));
}

}  // namespace

FormMapsAPIService::FormMapsAPIService(double latitude, double longitude, const std::string& apiKey)
    : customUrlRequest(reverseGeocodeRequest(latitude, longitude, apiKey)) {}

Promise<AddressMapInfo> FormMapsAPIService::execute() const {
  return detail::withoutQueryInFailures(detail::RequestService<AddressMapInfo>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<AddressMapInfo>::jsonObject([](const JSON& reply) {
        // The server's way of saying it found nothing; a null "error" says so too.
        if (reply.contains("error")) throw Error(CommonError::networkError(NetworkError::emptyResponse));
        return AddressMapInfoParser::parseAddress(reply);
      }),
  }.execute());
}

}  // namespace omcore
