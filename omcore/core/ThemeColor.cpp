/*
 * Converts theme colours to and from their numbers and one-digit texts.
 */
#include "omcore/core/ThemeColor.h"

#include <array>
#include <cstddef>

namespace omcore {

int rawValue(ThemeColor color) noexcept { return static_cast<int>(color); }

std::optional<ThemeColor> themeColorFromRawValue(std::int64_t rawValue) noexcept {
  // Checked on the 64-bit value, before the cast could narrow it: 4294967297 is refused here, not
  // cut down to 1.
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

}  // namespace omcore
