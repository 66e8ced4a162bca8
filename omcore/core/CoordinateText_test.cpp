/*
 * Checks coordinate text in both directions, at double and at float precision. Tables of pairs
 * drive the tests, and the writing tests also run under a German locale, whose decimal comma must
 * not show up. That locale is shared state, so those tests reset it at the end; their checks are
 * non-fatal, which lets the reset run after a failed case.
 */
#include "omcore/core/CoordinateText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "omcore/platform/Locale.h"

namespace omcore {
namespace {

TEST(CoordinateTexts, ShortestRoundTripInTheCNotationInAnyLocale) {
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
    // Only the text tells -0.0 from 0.0, since the two compare equal as numbers. Fixed form starts
    // at exactly 0.0001 and ends just below 1e16.
    EXPECT_EQ(coordinateText(value), text);
    EXPECT_EQ(std::stod(coordinateText(value)), value);
  }
  Locale::setCurrentIdentifier(std::nullopt);
}

TEST(CoordinateTexts, AreShortestRoundTripsWithOneDecimalForWholeNumbers) {
  const std::vector<std::pair<double, std::string>> cases{
      {12, "12.0"},       {12.5, "12.5"},       {-0.1275, "-0.1275"}, {0.00001, "1e-05"}, {0.0001, "0.0001"},
      {0, "0.0"},         {-180, "-180.0"},     {77.59456, "77.59456"}, {1e16, "1e+16"}, {0.1 + 0.2, "0.30000000000000004"},
      {-0.000012345, "-1.2345e-05"}};
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(coordinateText(value), text);
    EXPECT_EQ(coordinateFromText(text), value) << text;
  }
  Locale::setCurrent(Locale("de_DE"));
  EXPECT_EQ(coordinateText(12.5), "12.5");
  Locale::setCurrent(std::nullopt);
}

TEST(CoordinateTexts, AtFloatPrecisionAreTheShortestTextOfTheNarrowedNumber) {
  Locale::setCurrentIdentifier("de_DE");
  const std::vector<std::pair<double, std::string>> cases{
      {12.5, "12.5"},          {77.25, "77.25"}, {80, "80.0"},        {0.00001, "1e-05"}, {-0.1275, "-0.1275"},
      {12.3456789, "12.345679"}, {77.59456123456, "77.59456"}, {0.1, "0.1"}, {-180, "-180.0"}, {0, "0.0"}};
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    // Narrowing comes before formatting: 12.3456789 becomes a float for which "12.345679" is
    // enough. Formatting the widened float as a double would add digits, even for 0.1.
    EXPECT_EQ(floatCoordinateText(value), text);
    EXPECT_EQ(std::stof(text), static_cast<float>(value));
  }
  Locale::setCurrentIdentifier(std::nullopt);
}

TEST(CoordinateTexts, ReadOnlyWholeCLocaleNumbers) {
  const std::vector<std::pair<std::string, std::optional<double>>> cases{
      {"12.5", 12.5}, {"-3", -3.0}, {"+4.5", 4.5},      {"1e-05", 0.00001}, {"", std::nullopt},
      {"abc", std::nullopt}, {" 12.5", std::nullopt}, {"12.5 ", std::nullopt}, {"12,5", std::nullopt},
      {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e400", std::nullopt}, {"+-1", std::nullopt},
      {"0x10", std::nullopt}};
  // Parsing has to use up the whole text: "12,5" stops at the comma and "0x10" after the 0.
  // "1e400" is out of range, and "inf" parses but is not finite.
  for (const auto& [text, expected] : cases) EXPECT_EQ(coordinateFromText(text), expected) << text;
}

}  // namespace
}  // namespace omcore
