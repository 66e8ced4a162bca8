/*
 * Searches places by free text and gives one `AddressMapInfo` for each object in the reply. The
 * constructor writes the query, including a JSON object in "params", and stores any refusal in the
 * request, so that it surfaces as a rejection when `execute()` runs. The reader captures nothing:
 * what is sent depends on `customUrlRequest` alone.
 */
#include "omcore/reference/FormMapsSearchAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/reference/AddressMapInfoParser.h"
#include "omcore/reference/internal/MapsRequest.h"

namespace omcore {

namespace {

// A limit written as a bare JSON number must be one: digits only, so it cannot add members.
bool isDecimalNumber(const std::string& text) {
  // The largest accepted text, eighteen nines, fits 64 bits, so `std::stoull` cannot overflow on
  // it.
  return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string searchParams(const std::string& limit, const std::string& searchText,
                         const std::optional<std::string>& countryCode) {
  JSON params = JSON::object();
  params["q"] = searchText;
  // An empty code counts as none. In that case the limit is not checked, since it goes out as a
  // quoted string: even "ten" passes.
  if (countryCode && !countryCode->empty()) {
    if (!isDecimalNumber(limit)) throw Error(CommonError::requestError(RequestError::invalidRequest));
    // Converting also drops leading zeros: "007" is sent as 7.
    params["limit"] = std::stoull(limit);
    params["countrycodes"] = *countryCode;
  } else {
    params["limit"] = limit;
  }
  return detail::jsonObjectText(params);
}

Request searchRequest(const std::string& limit, const std::string& searchText,
                      const std::optional<std::string>& countryCode) {
  Parameters parameters;
  parameters.set("filter", "31");
  std::optional<Error> problem;
  try {
    parameters.set("params", searchParams(limit, searchText, countryCode));
  } catch (const Error& error) {
    // A refused limit leaves "params" out; the error goes along with the request instead.
    problem = error;
  }
  return detail::mapsRequest("rt_support", std::move(parameters), std::move(problem));
}

}  // namespace

FormMapsSearchAPIService::FormMapsSearchAPIService(const std::string& limit, const std::string& searchText,
                                                   const std::optional<std::string>& countryCode)
    : customUrlRequest(searchRequest(limit, searchText, countryCode)) {}

Promise<std::vector<AddressMapInfo>> FormMapsSearchAPIService::execute() const {
  return detail::withoutQueryInFailures(detail::RequestService<std::vector<AddressMapInfo>>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<std::vector<AddressMapInfo>>::response(
          [](const Data& body, const HTTPURLResponse&) {
            return AddressMapInfoParser::parseAddressArray(detail::mapsReplyObjects(body));
          }),
  }.execute());
}

}  // namespace omcore
