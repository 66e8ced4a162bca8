#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "omcore/platform/JSON.h"
#include "omcore/reference/AddressElements.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// A geocoder hit's "address" object: its keys and texts in the order the reply wrote them.
using AddressDictionary = std::vector<std::pair<std::string, std::string>>;

/// Reads geocoder hits. Never fails: what is missing or of another type reads as an empty text
/// or 0.
struct OMCORE_API AddressMapInfoParser {
  /// One hit: "display_name" (a text, else empty), the parts from "address" (an object whose values
  /// are all texts, else none), "lat" and "lon" (texts read whole in the C notation, else 0).
  static AddressMapInfo parseAddress(const JSON& from);
  /// One `AddressMapInfo` per object, in order; a member that is no object reads as an empty hit.
  static std::vector<AddressMapInfo> parseAddressArray(const std::vector<JSON>& from);
};

/// Chooses an address's parts from a hit's address object.
struct OMCORE_API AddressElementsParser {
  /// Keeps the keys whose text shows in the display name, in the display name's order: each
  /// comma-separated piece of the display name takes the first key (in the reply's order) whose
  /// text's last comma-separated piece equals it. The ranked lists of `AddressMapConstants` then
  /// order the address lines and the city by rank; state, postal code and country keep display
  /// order; "country_code", when present, is the country. Parts hold the keys' whole texts,
  /// joined with ", ". Without an address object every part is empty.
  static AddressElements parseAddressElementsfrom(const std::optional<AddressDictionary>& address,
                                                  std::string_view displayName);
};

namespace detail {

/// A coordinate text read whole as a floating-point number in the C notation (a point as the
/// decimal separator, an optional sign and exponent), whatever the device's locale: "12.5" is
/// 12.5 everywhere. Nothing for anything else, blanks, "inf" and "nan" included.
std::optional<double> coordinateFromText(std::string_view text);

/// The text trimmed at both ends of tabs and the Unicode space separators (line breaks stay).
std::string trimmingBlanks(std::string_view text);

}  // namespace detail

}  // namespace omcore
