#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "omcore/reference/Choice.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The country table built into the library: 242 countries keyed by their ISO 3166-1 alpha-2 code
/// in lower case, with common English names ("ci" Ivory Coast, "gb" United Kingdom). Address
/// fields offer it as the country list and map codes and names to (code, name) pairs.
///
/// Lookups compare without regard to case and by canonical equivalence: both sides are lower-cased
/// with the root locale's full case mapping (never the device's, so "TÜRKIYE" finds Türkiye under a
/// Turkish locale too) and brought to one normal form. Nothing else is normalised: blanks count and
/// HTML character references are not decoded. Nothing here fails; every operation is safe from any
/// thread, the table and the list being built once, on first use.
class OMCORE_API CountryAssetHelper {
 public:
  CountryAssetHelper() = delete;

  /// The pair whose code equals `forKey` without regard to case ("IN" → (in, India)); "uk" or an
  /// empty text find nothing.
  static std::optional<Choice> getCountryPairForKey(std::string_view forKey);
  /// The pair whose name equals `forValue` without regard to case ("india" → (in, India)).
  static std::optional<Choice> getCountryPairForValue(std::string_view forValue);
  /// One choice per country (key = code, value = name), ordered by code; the same list on every call.
  static const std::vector<Choice>& countryList();
};

}  // namespace omcore
