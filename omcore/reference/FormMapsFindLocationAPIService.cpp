/*
 * Geocodes a typed address: it composes one GET request from the address parts and turns the first
 * hit of the reply into a point. The constructor does all the composing, so `execute()` just sends
 * the stored request. A part or key that cannot be sent is not thrown from the constructor but
 * carried inside the request, and comes out as the promise's rejection. The reply's reader holds
 * its own copy of the elements, so it does not need the service object to live on.
 */
#include "omcore/reference/FormMapsFindLocationAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/reference/AddressMapInfoParser.h"
#include "omcore/reference/internal/MapsRequest.h"

namespace omcore {

namespace {

// Checks the parts one by one before choosing a form, so both forms refuse bad text with the same
// error.
std::string geocodeParams(const AddressElements& elements) {
  for (const auto* part : {&elements.addressLine1, &elements.addressLine2, &elements.city, &elements.state,
                           &elements.postalCode, &elements.country}) {
    if (!detail::isValidUTF8(*part)) throw Error(CommonError::requestError(RequestError::invalidRequest));
  }
  // The name q stands unquoted, so this form is put together by hand; "5 Elm Street" alone gives {
  // q: "5 Elm Street " }.
  if (elements.containsOnlyRegionalElements()) return "{ q: " + detail::jsonStringText(elements.regionalValue()) + " }";
  return "{" + elements.queryString() + "}";
}

Request geocodeRequest(const AddressElements& elements, const std::string& apiKey) {
  Parameters parameters;
  std::optional<Error> problem;
  try {
    // When `geocodeParams` throws, "params" is never set and the error waits in `problem`.
    parameters.set("params", geocodeParams(elements));
  } catch (const Error& error) {
    problem = error;
  }
  // A key that is not UTF-8 would be dropped from the query, and the request sent without it.
  if (!problem && !detail::isValidUTF8(apiKey)) problem = Error(CommonError::requestError(RequestError::invalidRequest));
  // The parameters go out in the order they are set, so this stays between "params" and "api_key".
  if (!elements.containsOnlyRegionalElements()) parameters.set("alevel", "10");
  parameters.set("api_key", apiKey);
  return detail::mapsRequest("v1/query/geocode", std::move(parameters), std::move(problem));
}

AddressMapInfo firstHit(const std::vector<JSON>& hits, const AddressElements& elements) {
  if (hits.empty()) throw Error(ParserGeneralError::invalidValue());
  const JSON& hit = hits.front();
  std::string displayName;
  // Optionals keep a missing coordinate apart from a real 0.
  std::optional<double> latitude;
  std::optional<double> longitude;
  for (const auto& [key, value] : hit.items()) {
    // Applies to members that are not used as well: a numeric "place_id" refuses the hit.
    if (!value.is_string()) throw Error(ParserGeneralError::invalidValue());
    const auto& text = value.get_ref<const std::string&>();
    if (key == "display_name") displayName = text;
    if (key == "lat") latitude = detail::coordinateFromText(text);
    if (key == "lon") longitude = detail::coordinateFromText(text);
  }
  if (!latitude || !longitude) throw Error(ParserGeneralError::invalidValue());
  return AddressMapInfo{displayName, *latitude, *longitude, elements};
}

}  // namespace

FormMapsFindLocationAPIService::FormMapsFindLocationAPIService(const AddressElements& addressElements,
                                                               const std::string& apiKey)
    : customUrlRequest(geocodeRequest(addressElements, apiKey)), addressElements(addressElements) {}

// The query holds the address and the key, so failures pass through a wrapper that keeps it out of
// them.
Promise<AddressMapInfo> FormMapsFindLocationAPIService::execute() const {
  return detail::withoutQueryInFailures(detail::RequestService<AddressMapInfo>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<AddressMapInfo>::response(
          [elements = addressElements](const Data& body, const HTTPURLResponse&) {
            return firstHit(detail::mapsReplyObjects(body), elements);
          }),
  }.execute());
}

}  // namespace omcore
