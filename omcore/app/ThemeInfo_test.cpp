/*
 * Pins the raw numbers of styles and font faces, the built-in font, the default theme and the
 * equality of themes. The enum tests go through the conversions in both directions. The theme
 * tests start from `default_()` or from a theme with distinct values, so that a mixed-up field
 * shows.
 */
#include "omcore/app/ThemeInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace omcore {
namespace {

TEST(Style, RawValuesAreOneAndThree) {
  EXPECT_EQ(rawValue(Style::solid), 1);
  EXPECT_EQ(rawValue(Style::outline), 3);
  EXPECT_EQ(styleFromRawValue(1), Style::solid);
  EXPECT_EQ(styleFromRawValue(3), Style::outline);
  // 0 and 4 lie just outside the range, and 2 falls in the gap between the two styles.
  for (std::int64_t other : {0, 2, 4, -1}) EXPECT_EQ(styleFromRawValue(other), std::nullopt) << other;
}

TEST(FontFace, RawValuesOneToFour) {
  const std::pair<FontFace, int> cases[] = {
      {FontFace::regular, 1}, {FontFace::bold, 2}, {FontFace::italic, 3}, {FontFace::medium, 4}};
  for (auto [face, value] : cases) {
    EXPECT_EQ(rawValue(face), value);
    EXPECT_EQ(fontFaceFromRawValue(value), face);
  }
  // 0 and 5 are the nearest numbers on either side of the valid range 1 to 4.
  EXPECT_EQ(fontFaceFromRawValue(0), std::nullopt);
  EXPECT_EQ(fontFaceFromRawValue(5), std::nullopt);
}

TEST(FontDetails, TheBuiltInFont) {
  FontDetails builtIn;
  EXPECT_FALSE(builtIn.isCustomFont);
  EXPECT_EQ(builtIn.fontName, "default");
  EXPECT_EQ(builtIn.fontVersion, "1.0");
  EXPECT_EQ(builtIn, FontDetails(false, "default", "1.0"));
  // This and the next check change one field each, so the flag and the version are each shown to
  // count in equality.
  EXPECT_NE(builtIn, FontDetails(true, "default", "1.0"));
  EXPECT_NE(builtIn, FontDetails(false, "default", "1.1"));
}

TEST(ThemeInfo, DefaultTheme) {
  ThemeInfo theme = ThemeInfo::default_();
  EXPECT_EQ(theme.themeColor, ThemeColor::one);
  EXPECT_EQ(theme.style, Style::outline);
  EXPECT_FALSE(theme.isCustomColorEnabled);
  EXPECT_EQ(theme.brandColor, "");
  EXPECT_EQ(theme.darkModeColor, "");
  EXPECT_EQ(theme.brandModeFontColor, "#000000");
  EXPECT_EQ(theme.darkModeFontColor, "#000000");
  EXPECT_EQ(theme.fontDetails, FontDetails());
  EXPECT_FALSE(theme.isSolidTheme());
}

TEST(ThemeInfo, SolidStyleIsTheSolidTheme) {
  // The four colours differ because the constructor takes them as neighbouring strings: two
  // swapped arguments would still compile, but the checks on the first and last colour would
  // notice if either had moved.
  ThemeInfo theme(ThemeColor::three, Style::solid, true, "#111111", "#222222", "#333333", "#444444",
                  FontDetails(true, "Lato", "2"));
  EXPECT_TRUE(theme.isSolidTheme());
  EXPECT_EQ(theme.themeColor, ThemeColor::three);
  EXPECT_EQ(theme.brandColor, "#111111");
  EXPECT_EQ(theme.darkModeFontColor, "#444444");
  EXPECT_EQ(theme.fontDetails.fontName, "Lato");
}

TEST(ThemeInfo, EveryFieldTakesPartInEquality) {
  // Each change must differ from the default theme's value, or its row would prove nothing. The
  // trailing space in "#000000 " is such a difference, as texts are compared exactly. A field
  // added to `ThemeInfo` needs a row of its own here.
  const std::vector<std::pair<const char*, std::function<void(ThemeInfo&)>>> changes = {
      {"themeColor", [](ThemeInfo& t) { t.themeColor = ThemeColor::two; }},
      {"style", [](ThemeInfo& t) { t.style = Style::solid; }},
      {"isCustomColorEnabled", [](ThemeInfo& t) { t.isCustomColorEnabled = true; }},
      {"brandColor", [](ThemeInfo& t) { t.brandColor = "#FFFFFF"; }},
      {"darkModeColor", [](ThemeInfo& t) { t.darkModeColor = "#ffffff"; }},
      {"brandModeFontColor", [](ThemeInfo& t) { t.brandModeFontColor = "#000000 "; }},
      {"darkModeFontColor", [](ThemeInfo& t) { t.darkModeFontColor = "#000001"; }},
      {"fontDetails", [](ThemeInfo& t) { t.fontDetails.fontVersion = "2.0"; }},
  };
  const ThemeInfo base = ThemeInfo::default_();
  EXPECT_EQ(base, ThemeInfo::default_());
  for (const auto& [field, change] : changes) {
    // A fresh copy for each row leaves the named field as the one difference from `base`.
    ThemeInfo other = base;
    change(other);
    EXPECT_NE(base, other) << field;
  }
}

}  // namespace
}  // namespace omcore
