/*
 * Runs tables of positions through validity, equality and distance, and also checks the Font
 * factories. The helper `at` builds each position, leaving out the optional parts that a case does
 * not name.
 */
#include "omcore/platform/Location.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "omcore/platform/Font.h"

namespace omcore {
namespace {

Location at(double latitude, double longitude, std::optional<double> altitude = std::nullopt,
            std::optional<double> horizontal = std::nullopt, std::optional<double> vertical = std::nullopt) {
  Location location;
  location.latitude = latitude;
  location.longitude = longitude;
  location.altitude = altitude;
  location.horizontalAccuracy = horizontal;
  location.verticalAccuracy = vertical;
  return location;
}

TEST(Location, ValidityChecksRangesAndFiniteness) {
  const double inf = std::numeric_limits<double>::infinity();
  // The limits themselves are valid, and values just past them are not. Each optional part is also
  // tried with a bad value beside good coordinates, so a failure there comes from that part alone.
  const std::vector<std::pair<Location, bool>> cases = {
      {at(52.37, 4.89), true},
      {at(-90, -180), true},
      {at(90, 180, 12.5, 5, 3), true},
      {at(90.0001, 0), false},
      {at(0, -180.5), false},
      {at(std::nan(""), 0), false},
      {at(0, inf), false},
      {at(0, 0, inf), false},
      {at(0, 0, std::nullopt, -1), false},
      {at(0, 0, std::nullopt, 10, std::nan("")), false},
  };
  for (const auto& [location, valid] : cases) {
    EXPECT_EQ(location.isValid(), valid) << location.latitude << "," << location.longitude;
  }
}

TEST(Location, EqualityIncludesTheOptionalParts) {
  EXPECT_EQ(at(1, 2, 3), at(1, 2, 3));
  EXPECT_NE(at(1, 2, 3), at(1, 2));
  EXPECT_NE(at(1, 2, std::nullopt, 5), at(1, 2, std::nullopt, 6));
}

TEST(Location, DistanceIsTheGreatCircleDistanceInMetres) {
  struct DistanceCase {
    Location a, b;
    double metres, tolerance;
  };
  // On a sphere of radius 6371008.8 m one degree is pi * R / 180 = 111195.08 m and half a circle
  // is pi * R = 20015114.44 m. The first case has tolerance 0, so equal points must give exactly
  // zero.
  const std::vector<DistanceCase> cases = {
      {at(0, 0), at(0, 0), 0, 0},
      {at(0, 0), at(1, 0), 111195.08, 0.05},          // one degree of a meridian
      {at(0, 0), at(0, 180), 20015114.44, 0.05},      // half the equator
      {at(90, 0), at(-90, 0), 20015114.44, 0.05},     // pole to pole
      {at(52.52, 13.405), at(48.8566, 2.3522), 877460, 700},  // two capitals, known to about 1 km
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(c.a.distance(c.b), c.metres, c.tolerance) << c.b.latitude << "," << c.b.longitude;
    // Swapping the ends only flips the sign of differences that are then squared, so both
    // directions must agree.
    EXPECT_DOUBLE_EQ(c.a.distance(c.b), c.b.distance(c.a));
  }
}

TEST(Font, SystemFontsAndEquality) {
  EXPECT_TRUE(Font::systemFont(12).isSystemFont());
  // Fields left out of the initializer keep their defaults, so this also shows that the factory
  // changes nothing beyond size and bold.
  EXPECT_EQ(Font::boldSystemFont(12), (Font{.name = "", .size = 12, .bold = true}));
  EXPECT_NE(Font::boldSystemFont(12), Font::italicSystemFont(12));
  EXPECT_NE((Font{.name = "Serif", .size = 12}), (Font{.name = "Serif", .size = 13}));
  EXPECT_FALSE((Font{.name = "Serif", .size = 12}).isSystemFont());
}

}  // namespace
}  // namespace omcore
