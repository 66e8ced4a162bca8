#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/core/ThemeColor.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// How an app's theme is drawn. The raw values are 1 and 3; 2 is not a style.
enum class Style { solid = 1, outline = 3 };

OMCORE_API int rawValue(Style style) noexcept;
/// 1 `solid`, 3 `outline`; nothing for any other number (2 included).
OMCORE_API std::optional<Style> styleFromRawValue(std::int64_t rawValue) noexcept;

/// The font an app uses.
struct OMCORE_API FontDetails {
  /// The built-in font: not custom, "default", version "1.0".
  FontDetails() = default;
  FontDetails(bool isCustomFont, std::string fontName, std::string fontVersion);

  bool isCustomFont = false;
  std::string fontName = "default";
  std::string fontVersion = "1.0";

  friend bool operator==(const FontDetails&, const FontDetails&) = default;
};

/// A face of a custom font, for the host; the framework does not use it.
enum class FontFace { regular = 1, bold = 2, italic = 3, medium = 4 };

OMCORE_API int rawValue(FontFace face) noexcept;
/// 1 to 4; nothing for any other number.
OMCORE_API std::optional<FontFace> fontFaceFromRawValue(std::int64_t rawValue) noexcept;

/// How an app looks: preset colour and style, or brand colours when custom colours are on, and its
/// font.
struct OMCORE_API ThemeInfo {
  ThemeInfo(ThemeColor themeColour, Style style, bool isCustomColorEnabled, std::string brandColor,
            std::string darkModeColor, std::string brandModeFontColor, std::string darkModeFontColor,
            FontDetails fontDetails);

  /// The theme of an app built without one: colour `one`, `outline`, no custom colours, empty brand
  /// and dark-mode colours, "#000000" font colours and the built-in font.
  static ThemeInfo default_();

  /// True exactly when the style is `solid`.
  bool isSolidTheme() const noexcept { return style == Style::solid; }

  ThemeColor themeColor;
  Style style;
  bool isCustomColorEnabled;
  std::string brandColor;
  std::string darkModeColor;
  std::string brandModeFontColor;
  std::string darkModeFontColor;
  FontDetails fontDetails;

  friend bool operator==(const ThemeInfo&, const ThemeInfo&) = default;
};

}  // namespace omcore
