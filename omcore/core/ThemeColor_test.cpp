/*
 * Checks which texts and numbers name a theme colour, with the near misses on both sides of 1 to
 * 9.
 */
#include "omcore/core/ThemeColor.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace omcore {
namespace {

TEST(ThemeColor, ColourTextsAreWholeDigitsOneToNineElseOne) {
  const std::vector<std::pair<const char*, ThemeColor>> cases = {
      {"1", ThemeColor::one},   {"2", ThemeColor::two},   {"3", ThemeColor::three}, {"4", ThemeColor::four},
      {"5", ThemeColor::five},  {"6", ThemeColor::six},   {"7", ThemeColor::seven}, {"8", ThemeColor::eight},
      {"9", ThemeColor::nine},  {"10", ThemeColor::one},  {" 1", ThemeColor::one},  {"9 ", ThemeColor::one},
      {"", ThemeColor::one},    {"0", ThemeColor::one},   {"09", ThemeColor::one},  {"nine", ThemeColor::one}};
  // The quotes make a leading or trailing space visible in a failure message, as in "9 ".
  for (auto [text, expected] : cases) EXPECT_EQ(themeColorFromColor(text), expected) << '"' << text << '"';
}

TEST(ThemeColor, RawValuesOneToNine) {
  for (int value = 1; value <= 9; ++value) {
    auto color = themeColorFromRawValue(value);
    ASSERT_TRUE(color) << value;
    // Reading a number and writing it back must give the same number, which ties the enumerators
    // to 1 to 9.
    EXPECT_EQ(rawValue(*color), value);
  }
  EXPECT_EQ(themeColorFromRawValue(0), std::nullopt);
  EXPECT_EQ(themeColorFromRawValue(10), std::nullopt);
}

}  // namespace
}  // namespace omcore
