#include "omcore/reference/internal/MapsRequest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "omcore/platform/Locale.h"

namespace omcore {
namespace {

TEST(MapsCoordinateText, ShortestRoundTripInTheCNotation) {
  Locale::setCurrentIdentifier("de_DE");
  const std::vector<std::pair<double, std::string>> cases = {
      {12.5, "12.5"},        {77.0, "77.0"},       {10.0, "10.0"},        {0.0, "0.0"},
      {-0.0, "-0.0"},        {1e-05, "1e-05"},     {0.0001, "0.0001"},    {0.00012, "0.00012"},
      {-1.5e-07, "-1.5e-07"}, {12.97, "12.97"},    {-77.5946, "-77.5946"}, {0.1, "0.1"},
      {100.0, "100.0"},      {1e16, "1e+16"},      {1.5e16, "1.5e+16"},   {123456789012345.0, "123456789012345.0"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(detail::coordinateText(value), text);
    EXPECT_EQ(std::stod(detail::coordinateText(value)), value);
  }
  Locale::setCurrentIdentifier(std::nullopt);
}

TEST(MapsServerURL, OnlyHttpsOrLoopbackHttpKeepingSchemeHostAndPort) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"https://maps.example", "https://maps.example"},
      {"https://maps.example/some/path?x=1", "https://maps.example"},
      {"https://user:secret@maps.example:8443/", "https://maps.example:8443"},
      {"HTTPS://Maps.Example", "https://maps.example"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://localhost:9", "http://localhost:9"},
      {"http://maps.example", std::nullopt},
      {"http://127.0.0.1.maps.example", std::nullopt},
      {"ftp://maps.example", std::nullopt},
      {"maps.example", std::nullopt},
      {"https://", std::nullopt},
      {"", std::nullopt},
      {"https://maps example", std::nullopt},
  };
  for (const auto& [url, expected] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(detail::mapsServerURL(url), expected);
  }
}

TEST(MapsJSONText, TextsStayInsideTheirStrings) {
  EXPECT_EQ(detail::jsonStringText(R"(a"b\c)"), R"("a\"b\\c")");
  EXPECT_EQ(detail::jsonStringText("Zürich"), "\"Zürich\"");
  EXPECT_EQ(detail::withoutQuery("https://maps.example/v1/query/geocode?params=x&api_key=k"),
            "https://maps.example/v1/query/geocode");
  EXPECT_EQ(detail::withoutQuery("https://maps.example/rt_support#f"), "https://maps.example/rt_support");
}

}  // namespace
}  // namespace omcore
