#include "omcore/reference/internal/MapsRequest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "omcore/platform/Locale.h"

namespace omcore {
namespace {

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
