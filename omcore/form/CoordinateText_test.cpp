/*
 * Checks the text form of doubles from both sides: a table pins exact strings, and a sweep checks
 * that the text parses back to the same value.
 */
#include "omcore/form/CoordinateText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace omcore {
namespace {

TEST(CoordinateText, IsTheShortestRoundTripTextWithAPointForWholeNumbers) {
  // Neighbouring rows straddle the limits: 0.0001 stays plain while 0.000099999 takes an exponent,
  // and 9007199254740991 stays plain while the next whole number does not.
  const std::vector<std::pair<double, std::string>> cases{
      {12.0, "12.0"},
      {12.5, "12.5"},
      {-0.1275, "-0.1275"},
      {51.5072, "51.5072"},
      {-180.0, "-180.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.0001, "0.0001"},
      {-0.0001, "-0.0001"},
      {0.00001, "1e-05"},
      {-0.00001234, "-1.234e-05"},
      {0.000099999, "9.9999e-05"},
      {5e-324, "5e-324"},
      {1e15, "1000000000000000.0"},
      {9007199254740991.0, "9007199254740991.0"},
      {9007199254740992.0, "9.007199254740992e+15"},
      {1e16, "1e+16"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(coordinateText(value), expected);
  }
}

TEST(CoordinateText, ReadsBackAsTheSameNumber) {
  double value = 1e-7;
  // The negative factor flips the sign at each step, and 400 steps carry the magnitude from 1e-7
  // to about 1e47, through both limits.
  for (int step = 0; step < 400; ++step, value *= -1.37) {
    const std::string text = coordinateText(value);
    EXPECT_EQ(std::stod(text), value) << text;
    EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace omcore
