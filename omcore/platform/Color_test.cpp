/*
 * Checks `Color::fromHex` and `toHex` with tables of cases, then a round trip through both.
 * Components are compared as exact doubles, which works because the expected values use the same
 * division by 255.0 as the reader.
 */
#include "omcore/platform/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace omcore {
namespace {

// The refused texts include the lengths 4, 7 and 9, around the accepted 3, 6 and 8, and a second
// "#", since just one is stripped.
TEST(Color, ReadsHexText) {
  struct Case {
    std::string text;
    std::optional<Color> expected;
  };
  const std::vector<Case> cases = {
      {"#FF0000", Color{1, 0, 0, 1}},
      {"00ff00", Color{0, 1, 0, 1}},
      {"#0000FF80", Color{0, 0, 1, 128 / 255.0}},
      {"#fff", Color{1, 1, 1, 1}},
      {"F0A", Color{1, 0, 170 / 255.0, 1}},
      {"#123456", Color{0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1}},
      {"#00000000", Color{0, 0, 0, 0}},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"#FF00", std::nullopt},      // four digits
      {"#FF00000", std::nullopt},   // seven digits
      {"#FF0000000", std::nullopt}, // nine digits
      {"#GG0000", std::nullopt},
      {" #FF0000", std::nullopt},
      {"#FF0000 ", std::nullopt},
      {"##FF0000", std::nullopt},
      {"rgb(1,2,3)", std::nullopt},
      {"0x123456", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Color::fromHex(c.text), c.expected) << c.text;
  }
}

TEST(Color, WritesHexText) {
  const std::vector<std::pair<Color, std::string>> cases = {
      {Color{1, 0, 0, 1}, "#FF0000"},
      {Color{0, 0, 1, 0.5}, "#0000FF80"},
      {Color{0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1}, "#123456"},
      {Color{1.5, -0.2, 0.999, 1}, "#FF00FF"},  // clamped and rounded
      {Color{std::nan(""), 0, 0, 1}, "#000000"},
      {Color{0, 0, 0, 0}, "#00000000"},
  };
  for (const auto& [color, text] : cases) {
    EXPECT_EQ(color.toHex(), text);
  }
  // "#00000001" keeps its last two digits because alpha 1 of 255 is not FF, and 1 / 255.0 * 255.0
  // rounds back to 1.
  for (const char* text : {"#A1B2C3", "#A1B2C3D4", "#00000001"}) {
    EXPECT_EQ(Color::fromHex(text)->toHex(), text);
  }
}

}  // namespace
}  // namespace omcore
