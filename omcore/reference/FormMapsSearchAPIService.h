#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/core/Request.h"
#include "omcore/platform/Promise.h"
#include "omcore/reference/AddressElements.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Place search on the host's maps server: the addresses that match a typed text ("rt_support").
/// No API key is sent.
class OMCORE_API FormMapsSearchAPIService {
 public:
  using ResultType = std::vector<AddressMapInfo>;

  /// Builds the GET request at once: the query "filter" = "31", then "params", a JSON object written
  /// by the JSON writer: {"q":<text>,"limit":<limit>,"countrycodes":<code>} with the limit as a
  /// bare number when a country code is given and not empty, else {"q":<text>,"limit":"<limit>"}.
  /// A search text or code holding quotes or backslashes stays inside its string. Never throws: a
  /// request that cannot be built fails when sent, nothing sent: without a usable maps URL with
  /// `CommonError::requestError(invalidURL)`; for a bare limit that is not a decimal number, or
  /// text that is not UTF-8, with `CommonError::requestError(invalidRequest)`.
  FormMapsSearchAPIService(const std::string& limit, const std::string& searchText,
                           const std::optional<std::string>& countryCode);

  /// Sends the request and reads the reply, a JSON list of objects (else
  /// `ResponseError::invalidJSON`), on the promise library's default queue: one hit per object, in
  /// the server's order. Transport failures reject unchanged.
  Promise<std::vector<AddressMapInfo>> execute() const;

  Request customUrlRequest;
};

}  // namespace omcore
