/*
 * Checks the key lists and the path from a JSON hit to its address parts and coordinates. Most
 * cases go through `parseAddress`, so reading, matching, ranking and joining are tested together;
 * `coordinateFromText` and the missing address object are also tested directly. One test changes
 * the current locale, which is shared beyond that test, and therefore sets it back at its end.
 */
#include "omcore/reference/AddressMapInfoParser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "omcore/platform/Locale.h"
#include "omcore/reference/AddressMapConstants.h"

namespace omcore {
namespace {

AddressMapInfo parsedHit(const std::string& hit) { return AddressMapInfoParser::parseAddress(JSON::parse(hit)); }

// Carries both "country" and "country_code" and no state, so one hit shows the code winning and an
// absent part staying empty.
const std::string kElmStreet = R"({
  "display_name": "5, Elm Street, Northside, Springfield, 12345, Freedonia",
  "lat": "12.5", "lon": "-77.25",
  "address": {"house_number": "5", "road": "Elm Street", "suburb": "Northside", "city": "Springfield",
              "postcode": "12345", "country": "Freedonia", "country_code": "fd"}
})";

TEST(AddressMapConstants, ListsHaveTheirSizesAndShareNoKey) {
  EXPECT_EQ(AddressMapConstants::addressLine1Keys().size(), 239u);
  EXPECT_EQ(AddressMapConstants::addressLine2Keys().size(), 15u);
  EXPECT_EQ(AddressMapConstants::cityKeys().size(), 24u);
  EXPECT_EQ(AddressMapConstants::stateKeys(), (std::vector<std::string_view>{"state", "address8"}));
  EXPECT_EQ(AddressMapConstants::postalKeys(),
            (std::vector<std::string_view>{"postcode", "address7", "address6", "address5"}));
  EXPECT_EQ(AddressMapConstants::countryKeys(), (std::vector<std::string_view>{"country", "address4"}));
  // The set drops repeats while `total` counts them. The sizes 239 + 15 + 24 + 2 + 4 + 2 make 286,
  // so an equal set size proves that no key stands twice, within a list or across lists.
  std::set<std::string_view> all;
  std::size_t total = 0;
  for (const auto* list : {&AddressMapConstants::addressLine1Keys(), &AddressMapConstants::addressLine2Keys(),
                           &AddressMapConstants::cityKeys(), &AddressMapConstants::stateKeys(),
                           &AddressMapConstants::postalKeys(), &AddressMapConstants::countryKeys()}) {
    all.insert(list->begin(), list->end());
    total += list->size();
  }
  EXPECT_EQ(total, 286u);
  EXPECT_EQ(all.size(), 286u);
  for (const char* none : {"address1", "address2", "address3", "country_code"}) EXPECT_EQ(all.count(none), 0u) << none;
  // The checks on single positions guard the ranks: moving a key keeps the sizes but changes the
  // order of the joined parts.
  EXPECT_EQ(AddressMapConstants::addressLine1Keys().front(), "address30");
  EXPECT_EQ(AddressMapConstants::addressLine1Keys()[2], "house_number");
  EXPECT_EQ(AddressMapConstants::addressLine1Keys().back(), "road");
  EXPECT_EQ(AddressMapConstants::addressLine2Keys().back(), "address25");
  EXPECT_EQ(AddressMapConstants::cityKeys().front(), "city_district");
  EXPECT_EQ(AddressMapConstants::cityKeys().back(), "address9");
}

TEST(AddressMapInfoParser, ReadsAHit) {
  auto info = parsedHit(kElmStreet);
  EXPECT_EQ(info.displayName, "5, Elm Street, Northside, Springfield, 12345, Freedonia");
  // 12.5 and -77.25 are exact in binary, so comparing for equality needs no tolerance.
  EXPECT_EQ(info.latitude, 12.5);
  EXPECT_EQ(info.longitude, -77.25);
  // "5" and "Elm Street" join by ranks 2 and 238. The country is "fd", although the display name
  // shows "Freedonia".
  EXPECT_EQ(info.addressElements, (AddressElements{"5, Elm Street", "Northside", "Springfield", "", "12345", "fd"}));
}

TEST(AddressMapInfoParser, ChoosesTheAddressLines) {
  struct Case {
    std::string name;
    std::string displayName;
    // Kept as JSON text so that each row fixes the order of its keys, which the rows with two
    // equal texts depend on.
    std::string address;
    AddressElements expected;
  };
  // In the row with the gate, the name shows "Gate 2" first, but "house_number" ranks below "gate"
  // and "gate" below "road", giving "5, Gate 2, Elm Street". In the row on trimming, " 5" matches
  // the shown "  5 " because both are trimmed for the comparison, yet the part keeps the whole
  // text with its blank. In the rows with "town" and "city", one shown piece takes one key, so
  // "Springfield" is not doubled. Texts are compared exactly, so another case finds nothing.
  const std::vector<Case> cases = {
      {"without a country code the country's name", "5, Elm Street, Northside, Springfield, 12345, Freedonia",
       R"({"house_number":"5","road":"Elm Street","suburb":"Northside","city":"Springfield","postcode":"12345","country":"Freedonia"})",
       {"5, Elm Street", "Northside", "Springfield", "", "12345", "Freedonia"}},
      {"rank orders a part, not the display order", "Elm Street, 5, Springfield",
       R"({"road":"Elm Street","house_number":"5","city":"Springfield"})",
       {"5, Elm Street", "", "Springfield", "", "", ""}},
      {"a key not shown in the display name is left out", "5, Elm Street, Springfield, Freedonia",
       R"({"house_number":"5","road":"Elm Street","county":"Greene County","city":"Springfield","state":"Elmshire","country":"Freedonia"})",
       {"5, Elm Street", "", "Springfield", "", "", "Freedonia"}},
      {"a last piece matches and the whole text is taken", "Block 4, Springfield",
       R"({"road":"Main Street, Block 4","city":"Springfield"})",
       {"Main Street, Block 4", "", "Springfield", "", "", ""}},
      {"of two keys with one last piece the first in the reply", "Springfield, Freedonia",
       R"({"town":"Springfield","city":"Springfield","country":"Freedonia"})",
       {"", "", "Springfield", "", "", "Freedonia"}},
      {"the other order of the same two keys", "Springfield, Freedonia",
       R"({"city":"Springfield","town":"Springfield","country":"Freedonia"})",
       {"", "", "Springfield", "", "", "Freedonia"}},
      {"country_code wins over country and address4", "Paris, Île-de-France, 75001, France",
       R"({"city":"Paris","state":"Île-de-France","postcode":"75001","country":"France","address4":"France","country_code":"fr"})",
       {"", "", "Paris", "Île-de-France", "75001", "fr"}},
      {"state and postal code keep display order", "Springfield, 12345, Elmshire, 67890, North Elmshire",
       R"({"city":"Springfield","postcode":"12345","state":"Elmshire","address7":"67890","address8":"North Elmshire"})",
       {"", "", "Springfield", "Elmshire, North Elmshire", "12345, 67890", ""}},
      {"address lines and cities of several keys", "Gate 2, 5, Elm Street, Old Town, Northside, Kings, Springfield",
       R"({"gate":"Gate 2","road":"Elm Street","house_number":"5","neighbourhood":"Old Town","suburb":"Northside","city":"Springfield","city_district":"Kings"})",
       {"5, Gate 2, Elm Street", "Old Town, Northside", "Kings, Springfield", "", "", ""}},
      {"keys in no list are dropped", "Alpha, Beta, Springfield",
       R"({"address1":"Alpha","unknown_key":"Beta","city":"Springfield"})",
       {"", "", "Springfield", "", "", ""}},
      {"pieces are trimmed of blanks and tabs", "  5 ,\tElm Street\u00A0, Springfield",
       R"({"house_number":" 5","road":"Elm Street","city":"Springfield"})",
       {" 5, Elm Street", "", "Springfield", "", "", ""}},
      {"case counts", "elm street, SPRINGFIELD", R"({"road":"Elm Street","city":"Springfield"})",
       {"", "", "", "", "", ""}},
      {"a shown piece used twice takes its key once", "Springfield, Springfield",
       R"({"city":"Springfield"})", {"", "", "Springfield", "", "", ""}},
  };
  for (const auto& c : cases) {
    // The row's name tells which case failed, since all rows share the one check below.
    SCOPED_TRACE(c.name);
    JSON hit = JSON::object();
    hit["display_name"] = c.displayName;
    hit["address"] = JSON::parse(c.address);
    EXPECT_EQ(AddressMapInfoParser::parseAddress(hit).addressElements, c.expected);
  }
}

TEST(AddressMapInfoParser, WhatIsMissingOrOfAnotherTypeReadsAsEmptyOrZero) {
  // An address with one number in it is dropped whole; "lat" as a JSON number is 0.
  auto numeric = parsedHit(R"({"display_name":"5, Elm Street","lat":12.5,"lon":"x",
                            "address":{"house_number":5,"road":"Elm Street"}})");
  // The name is read apart from the address, so it survives when the address is dropped.
  EXPECT_EQ(numeric.displayName, "5, Elm Street");
  EXPECT_EQ(numeric.latitude, 0);
  EXPECT_EQ(numeric.longitude, 0);
  // "road" alone would have been a valid text, but the number in "house_number" discards the whole
  // object.
  EXPECT_TRUE(numeric.addressElements.isEmpty());

  // No display name: only texts with an empty last piece and the country code remain.
  auto unnamed = parsedHit(R"({"address":{"road":"Elm Street","country":"Freedonia","country_code":"fd","suburb":"North,"}})");
  EXPECT_EQ(unnamed.displayName, "");
  // An empty display name splits into one empty piece. The last piece of "North," is empty too, so
  // "suburb" matches and its whole text is kept, comma included. "road" and "country" match
  // nothing, and "fd" needs no match.
  EXPECT_EQ(unnamed.addressElements, (AddressElements{"", "North,", "", "", "", "fd"}));

  // A number as the name and a text as the address both count as absent, so the hit equals a
  // default one.
  EXPECT_EQ(parsedHit(R"({"display_name":7,"address":"Elm Street"})"), AddressMapInfo{});
  EXPECT_EQ(parsedHit("[]"), AddressMapInfo{});
  EXPECT_EQ(parsedHit("{}"), AddressMapInfo{});
  EXPECT_EQ(AddressElementsParser::parseAddressElementsfrom(std::nullopt, "5, Elm Street"), AddressElements{});

  // The empty second hit still takes its place in the result, so positions match those of the
  // input.
  auto list = AddressMapInfoParser::parseAddressArray({JSON::parse(kElmStreet), JSON::parse("{}")});
  // An assertion, because the lines below index the list and must not run when it is shorter.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], parsedHit(kElmStreet));
  EXPECT_EQ(list[1], AddressMapInfo{});
}

TEST(AddressMapInfoParser, CoordinatesAreReadInTheCNotationWhateverTheLocale) {
  // German writes the decimal separator as a comma, so a parser that followed the locale would
  // take "12,5" and stop at the point in "12.5". The rows expect the opposite.
  Locale::setCurrentIdentifier("de_DE");
  // The signs are tried one by one: "+3" is 3, but "+" alone, "+-1" and "--1" are nothing. Blanks
  // at either end are refused as well, since no trimming takes place.
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"12.5", 12.5}, {"-77.25", -77.25}, {"+3", 3.0}, {"1e-05", 1e-05}, {"1.5E2", 150.0}, {"0", 0.0},
      {".5", 0.5},    {"12,5", std::nullopt}, {" 12.5", std::nullopt}, {"12.5 ", std::nullopt},
      {"", std::nullopt}, {"+", std::nullopt}, {"+-1", std::nullopt}, {"--1", std::nullopt},
      {"nan", std::nullopt}, {"inf", std::nullopt}, {"1e999", std::nullopt}, {"0x1p3", std::nullopt},
      {"12.5abc", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(detail::coordinateFromText(text), expected);
    JSON hit = JSON::object();
    hit["lat"] = text;
    // Through a hit, a refused text reads as 0, just like "0" itself; only the direct check above
    // tells the two apart.
    EXPECT_EQ(AddressMapInfoParser::parseAddress(hit).latitude, expected.value_or(0));
  }
  // A failed `EXPECT_EQ` does not leave the test, so this line is reached even when a row fails.
  Locale::setCurrentIdentifier(std::nullopt);
}

}  // namespace
}  // namespace omcore
