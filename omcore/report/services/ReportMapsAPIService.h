#pragma once

#include <string>
#include <vector>

#include "omcore/core/Request.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// One place found by the map's location search.
struct OMCORE_API LocationInfo {
  std::string displayName;
  double latitude = 0;
  double longitude = 0;

  friend bool operator==(const LocationInfo&, const LocationInfo&) = default;
};

/// Reads the geocoding service's reply: a JSON list of objects (anything else throws
/// `Error(ResponseError::invalidJSON)`). An object becomes a place only when every value in it is
/// text and "lat" and "lon" are whole decimal numbers of finite value (`coordinateFromText`:
/// "48.85", "+12.5", "-2.3e1"; no spaces, no "inf" or "nan"); the display name is "display_name" or the empty text. Other objects
/// are skipped; the order is the reply's.
OMCORE_API std::vector<LocationInfo> parseLocationInfos(const Data& reply);
/// The same for objects decoded already.
OMCORE_API std::vector<LocationInfo> parseLocationInfos(const std::vector<JSON>& objects);

/// The map report's location search: the places the maps server's geocoding service finds for a
/// typed text.
class OMCORE_API ReportMapsAPIService {
 public:
  using ResultType = std::vector<LocationInfo>;

  /// POST "v1/query/geocode" on the host's maps server with the query "params" =
  /// {"q":<text>,"limit":<limit text>} (both JSON strings, written by the JSON writer) and
  /// "api_key"; no body, no "Authorization", no language items, no retry. Never throws: a request
  /// that cannot be built fails when sent, nothing sent: without a usable maps URL with
  /// `CommonError::requestError(invalidURL)` (also before configuration:
  /// `authError(invalidAuthorization)`); for texts that are not UTF-8 with
  /// `requestError(invalidRequest)`.
  ReportMapsAPIService(const std::string& searchText, const std::string& limit, const std::string& apiKey);

  /// The places of the reply (`parseLocationInfos`), read on the promise library's default queue.
  /// Transport failures reject unchanged, except that a `URLError`'s failing URL loses its query
  /// (it holds the key).
  Promise<std::vector<LocationInfo>> execute() const;

  Request customUrlRequest;
};

}  // namespace omcore
