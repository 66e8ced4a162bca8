/*
 * Maps styles and font faces to and from their raw numbers and builds the font and theme values.
 * Raw numbers come in through checked functions that give nothing for an unknown one.
 */
#include "omcore/app/ThemeInfo.h"

namespace omcore {

int rawValue(Style style) noexcept { return static_cast<int>(style); }

std::optional<Style> styleFromRawValue(std::int64_t rawValue) noexcept {
  // The values have a gap, so each is matched by itself: a range check from 1 to 3 would let 2
  // through.
  if (rawValue == 1) return Style::solid;
  if (rawValue == 3) return Style::outline;
  return std::nullopt;
}

int rawValue(FontFace face) noexcept { return static_cast<int>(face); }

std::optional<FontFace> fontFaceFromRawValue(std::int64_t rawValue) noexcept {
  // This must precede the cast, which would accept 5 just as readily. It relies on the faces being
  // numbered without a gap.
  if (rawValue < 1 || rawValue > 4) return std::nullopt;
  return static_cast<FontFace>(rawValue);
}

FontDetails::FontDetails(bool isCustomFont, std::string fontName, std::string fontVersion)
    : isCustomFont(isCustomFont), fontName(std::move(fontName)), fontVersion(std::move(fontVersion)) {}

ThemeInfo::ThemeInfo(ThemeColor themeColour, Style style, bool isCustomColorEnabled, std::string brandColor,
                     std::string darkModeColor, std::string brandModeFontColor, std::string darkModeFontColor,
                     FontDetails fontDetails)
    : themeColor(themeColour),
      style(style),
      isCustomColorEnabled(isCustomColorEnabled),
      brandColor(std::move(brandColor)),
      darkModeColor(std::move(darkModeColor)),
      brandModeFontColor(std::move(brandModeFontColor)),
      darkModeFontColor(std::move(darkModeFontColor)),
      fontDetails(std::move(fontDetails)) {}

ThemeInfo ThemeInfo::default_() {
  return ThemeInfo(ThemeColor::one, Style::outline, false, "", "", "#000000", "#000000", FontDetails());
}

}  // namespace omcore
