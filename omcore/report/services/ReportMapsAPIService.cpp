/*
 * Builds the geocoding request for a typed text, sends it and turns the reply into places. The
 * constructor stores a finished request, with any problem found while building it kept inside, so
 * that the failure appears only when `execute` sends it. The reply's bytes are decoded to JSON
 * objects first, and the second `parseLocationInfos` then picks out the usable ones.
 */
#include "omcore/report/services/ReportMapsAPIService.h"

#include <nlohmann/json.hpp>

#include <optional>

#include "omcore/core/CoordinateText.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/reference/internal/MapsRequest.h"

namespace omcore {

namespace {

// Keeps the first problem found and hands it to `mapsRequest` instead of throwing; a bad key
// therefore wins over a bad text.
Request geocodeSearchRequest(const std::string& searchText, const std::string& limit, const std::string& apiKey) {
  Parameters parameters;
  std::optional<Error> problem;
  // A key that is not UTF-8 would be dropped from the query, and the request sent without it.
  if (!detail::isValidUTF8(apiKey)) problem = Error(CommonError::requestError(RequestError::invalidRequest));
  try {
    JSON params = JSON::object();
    params["q"] = searchText;
    params["limit"] = limit;
    parameters.set("params", detail::jsonObjectText(params));
  } catch (const Error& error) {
    if (!problem) problem = error;
  }
  // Set after "params", which puts it second in the query.
  parameters.set("api_key", apiKey);
  Request request = detail::mapsRequest("v1/query/geocode", std::move(parameters), std::move(problem));
  request.httpMethod = HTTPMethod::post;
  return request;
}

}  // namespace

std::vector<LocationInfo> parseLocationInfos(const std::vector<JSON>& objects) {
  std::vector<LocationInfo> places;
  for (const JSON& object : objects) {
    if (!object.is_object()) continue;
    // Checked over all members before any is read: `get<std::string>` throws on a value of another
    // type, and one odd object must not fail the whole reply.
    bool allText = true;
    for (const auto& [key, value] : object.items()) {
      if (!value.is_string()) {
        allText = false;
        break;
      }
    }
    if (!allText || !object.contains("lat") || !object.contains("lon")) continue;
    // The whole text in the C notation, a leading sign included ("+12.5"); no place for inf or nan.
    auto latitude = coordinateFromText(object["lat"].get<std::string>());
    auto longitude = coordinateFromText(object["lon"].get<std::string>());
    // Tests whether a number was read, not its value, so a coordinate of "0" is kept.
    if (!latitude || !longitude) continue;
    std::string displayName = object.contains("display_name") ? object["display_name"].get<std::string>() : "";
    places.push_back(LocationInfo{std::move(displayName), *latitude, *longitude});
  }
  return places;
}

std::vector<LocationInfo> parseLocationInfos(const Data& reply) {
  return parseLocationInfos(detail::mapsReplyObjects(reply));
}

ReportMapsAPIService::ReportMapsAPIService(const std::string& searchText, const std::string& limit,
                                           const std::string& apiKey)
    : customUrlRequest(geocodeSearchRequest(searchText, limit, apiKey)) {}

Promise<std::vector<LocationInfo>> ReportMapsAPIService::execute() const {
  return detail::withoutQueryInFailures(detail::RequestService<std::vector<LocationInfo>>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<std::vector<LocationInfo>>::response(
          [](const Data& body, const HTTPURLResponse&) { return parseLocationInfos(body); }),
  }.execute());
}

}  // namespace omcore
