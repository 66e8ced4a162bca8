#pragma once

#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// An address as an address field holds it: six parts, an absent part being an empty text.
struct OMCORE_API AddressElements {
  std::string addressLine1{};
  std::string addressLine2{};
  std::string city{};
  std::string state{};
  std::string postalCode{};
  /// The geocoder hit's country code when it carries one, else the country's name.
  std::string country{};

  /// The non-empty parts joined with ", ", in the order address lines, city, state, country,
  /// postal code (the country before the postal code).
  std::string stringValue() const;
  /// All six parts are empty.
  bool isEmpty() const;
  /// At least one of city, state, postal code and country is set; address lines alone are no
  /// address.
  bool isValid() const;
  /// How many of the six parts are set.
  int numberOfValidElements() const;
  /// Only address lines are set: exactly addressLine1, exactly addressLine2, or exactly both.
  bool containsOnlyRegionalElements() const;

  /// The members of the geocode request's "params" object, without its braces: "street" (the set
  /// address lines joined with ", "), "city", "state", "postalcode" and "country", each only when
  /// set, written by the JSON writer (so a part holding a quote or a backslash stays inside its
  /// string), joined with "," and no blanks. Text that is not UTF-8 is written with U+FFFD.
  std::string queryString() const;
  /// addressLine1 and addressLine2, each trimmed of white space and line breaks, joined with one
  /// blank (an empty second line leaves a trailing blank): the free-text query of the geocode
  /// request.
  std::string regionalValue() const;

  friend bool operator==(const AddressElements&, const AddressElements&) = default;
};

/// One geocoder hit: the whole address as the server wrote it, its point and its parts.
struct OMCORE_API AddressMapInfo {
  std::string displayName{};
  double latitude = 0;
  double longitude = 0;
  AddressElements addressElements{};

  friend bool operator==(const AddressMapInfo&, const AddressMapInfo&) = default;
};

}  // namespace omcore
