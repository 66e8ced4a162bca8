#include "omcore/app/ThemeInfo.h"

#include <array>

namespace omcore {

int rawValue(ThemeColor color) noexcept { return static_cast<int>(color); }

std::optional<ThemeColor> themeColorFromRawValue(std::int64_t rawValue) noexcept {
  if (rawValue < 1 || rawValue > 9) return std::nullopt;
  return static_cast<ThemeColor>(rawValue);
}

ThemeColor themeColorFromColor(std::string_view color) noexcept {
  static constexpr std::array<std::string_view, 9> words{"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  for (std::size_t index = 0; index < words.size(); ++index) {
    if (words[index] == color) return static_cast<ThemeColor>(index + 1);
  }
  return ThemeColor::one;
}

int rawValue(Style style) noexcept { return static_cast<int>(style); }

std::optional<Style> styleFromRawValue(std::int64_t rawValue) noexcept {
  if (rawValue == 1) return Style::solid;
  if (rawValue == 3) return Style::outline;
  return std::nullopt;
}

int rawValue(FontFace face) noexcept { return static_cast<int>(face); }

std::optional<FontFace> fontFaceFromRawValue(std::int64_t rawValue) noexcept {
  if (rawValue < 1 || rawValue > 4) return std::nullopt;
  return static_cast<FontFace>(rawValue);
}

ThemeInfo ThemeInfo::default_() {
  return ThemeInfo(ThemeColor::one, Style::outline, false, "", "", "#000000", "#000000", FontDetails());
}

}  // namespace omcore
