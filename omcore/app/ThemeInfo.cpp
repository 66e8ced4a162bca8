#include "omcore/app/ThemeInfo.h"

namespace omcore {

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
