/*
 * Holds the tables that decide which part of an address each key of a geocoder reply fills.
 * `AddressElementsParser` turns the first three lists into maps from key to position and sorts by
 * that position, so their order shows in the parsed address. It searches the other three for
 * membership alone. The functions hand out references to function-local statics whose views point
 * at string literals, so references and views stay valid after the call.
 */
#include "omcore/reference/AddressMapConstants.h"

namespace omcore {

// The key lists are the reply's exact key texts. Each is built once, thread-safely, on first use.

const std::vector<std::string_view>& AddressMapConstants::addressLine1Keys() {
  // The position is the rank: "house_number" is 2 and "road", the last, is 238, so "5" comes
  // before "Elm Street" whatever the display name's order. A new key shifts the ranks after it but
  // keeps their relative order. The parser asks this list first, so a key repeated in a later list
  // would be found here and never reach the other part.
  static const std::vector<std::string_view> keys{
      "address30", "address29", "house_number", "house_name", "flats", "conscription_number", "street_number",
      "street", "place", "industrial", "retail", "commercial", "airport", "station", "place_of_worship",
      "pub", "bar", "university", "museum", "arts_centre", "zoo", "theme_park", "attraction", "golf_course",
      "castle", "hospital", "school", "theatre", "public_building", "library", "townhall", "community_centre",
      "fire_station", "police", "bank", "post_office", "park", "recreation_ground", "hotel", "motel",
      "cinema", "information", "artwork", "archaeological_site", "doctors", "sports_centre", "swimming_pool",
      "supermarket", "convenience", "restaurant", "fast_food", "cafe", "guest_house", "pharmacy", "fuel",
      "peak", "waterfall", "wood", "water", "forest", "cemetery", "allotments", "farmyard", "rail", "canal",
      "river", "stream", "bicycle", "clothes", "hairdresser", "doityourself", "estate_agent", "car",
      "garden_centre", "car_repair", "newsagent", "bakery", "furniture", "butcher", "apparel", "electronics",
      "department_store", "books", "yes", "outdoor", "mall", "florist", "charity", "hardware", "laundry",
      "shoes", "beverages", "dry_cleaning", "carpet", "computer", "alcohol", "optician", "chemist", "gallery",
      "mobile_phone", "sports", "jewelry", "pet", "beauty", "stationery", "shopping_centre", "general",
      "electrical", "toys", "jeweller", "betting", "household", "travel_agency", "hifi", "shop", "pitch",
      "unsurfaced", "ruins", "college", "monument", "subway", "memorial", "nature_reserve", "common",
      "lock_gate", "fell", "nightclub", "path", "garden", "reservoir", "playground", "stadium", "mine",
      "cliff", "caravan_site", "bus_station", "kindergarten", "construction", "atm", "emergency_phone",
      "lock", "riverbank", "coastline", "viewpoint", "hostel", "bed_and_breakfast", "halt", "platform",
      "tram", "courthouse", "recycling", "dentist", "beach", "moor", "grave_yard", "derelict_canal", "drain",
      "grass", "village_green", "bay", "tram_stop", "marina", "stile", "light_rail", "narrow_gauge", "land",
      "village_hall", "dock", "veterinary", "brownfield", "track", "historic_station", "prison", "quarry",
      "telephone", "traffic_signals", "heath", "house", "social_club", "military", "health_centre",
      "building", "clinic", "services", "ferry_terminal", "marsh", "hill", "raceway", "taxi", "take_away",
      "car_rental", "islet", "nursery", "nursing_home", "toilets", "hall", "boatyard", "mini_roundabout",
      "manor", "chalet", "bicycle_parking", "weir", "wetland", "cave_entrance", "crematorium", "picnic_site",
      "basin", "tree", "slipway", "meadow", "piste", "care_home", "club", "medical_centre", "roman_road",
      "fort", "subway_entrance", "gate", "fishing", "car_wash", "level_crossing", "bird_hide", "headland",
      "apartments", "shopping", "scrub", "fen", "mountain_pass", "parking", "bus_stop", "post_box", "houses",
      "preserved", "dead_pub", "disused_station", "abandoned", "disused", "farm", "road",
  };
  return keys;
}

const std::vector<std::string_view>& AddressMapConstants::addressLine2Keys() {
  // "neighbourhood" has rank 5 and "suburb" rank 9, so a reply with both gives "Old Town,
  // Northside". The numbered keys stand last, with ranks 11 to 14.
  static const std::vector<std::string_view> keys{
      "pedestrian", "footway", "bridleway", "cycleway", "residential", "neighbourhood", "hamlet", "locality",
      "administrative", "suburb", "region", "address28", "address27", "address26", "address25",
  };
  return keys;
}

const std::vector<std::string_view>& AddressMapConstants::cityKeys() {
  // Several of these keys may fill the city together: "city_district" (0) and "city" (4) give
  // "Kings, Springfield". The numbered keys take ranks 8 to 23, the higher number first.
  static const std::vector<std::string_view> keys{
      "city_district", "village", "island", "town", "city", "district", "state_district", "county",
      "address24", "address23", "address22", "address21", "address20", "address19", "address18", "address17",
      "address16", "address15", "address14", "address13", "address12", "address11", "address10", "address9",
  };
  return keys;
}

const std::vector<std::string_view>& AddressMapConstants::stateKeys() {
  // Order has no effect on the result here: when both keys show, their texts follow the display
  // name, as in "Elmshire, North Elmshire".
  static const std::vector<std::string_view> keys{
      "state", "address8",
  };
  return keys;
}

const std::vector<std::string_view>& AddressMapConstants::postalKeys() {
  // Searched for membership only, so "12345, 67890" comes from the display name's order and not
  // from this one.
  static const std::vector<std::string_view> keys{
      "postcode", "address7", "address6", "address5",
  };
  return keys;
}

const std::vector<std::string_view>& AddressMapConstants::countryKeys() {
  // Consulted only when the address has no "country_code" key. That key stands in none of the
  // lists, because the parser looks it up by its own constant.
  static const std::vector<std::string_view> keys{
      "country", "address4",
  };
  return keys;
}

}  // namespace omcore
