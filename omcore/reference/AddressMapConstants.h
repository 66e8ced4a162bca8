#pragma once

#include <string_view>
#include <vector>

#include "omcore/platform/Export.h"

namespace omcore {

/// The address keys of geocoder replies and which part of an address each one fills. In the three
/// ranked lists a key's rank is its position (from 0); a lower rank puts its text earlier in its
/// part. No key stands in two lists; address1, address2 and address3 stand in none.
struct OMCORE_API AddressMapConstants {
  AddressMapConstants() = delete;

  static const std::vector<std::string_view>& addressLine1Keys();  ///< 239 keys, ranked
  static const std::vector<std::string_view>& addressLine2Keys();  ///< 15 keys, ranked
  static const std::vector<std::string_view>& cityKeys();          ///< 24 keys, ranked
  static const std::vector<std::string_view>& stateKeys();         ///< state, address8
  static const std::vector<std::string_view>& postalKeys();        ///< postcode, address7, address6, address5
  static const std::vector<std::string_view>& countryKeys();       ///< country, address4

  static constexpr std::string_view countryCodeKey = "country_code";
  static constexpr std::string_view displayNameKey = "display_name";
  static constexpr std::string_view addressKey = "address";
  static constexpr std::string_view latKey = "lat";
  static constexpr std::string_view lonKey = "lon";
};

}  // namespace omcore
