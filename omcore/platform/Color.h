#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// A colour in sRGB: red, green, blue and alpha from 0 to 1.
struct OMCORE_API Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  /// Reads "#RRGGBB", "#RRGGBBAA" or the short "#RGB" (each digit doubled), with or without the
  /// "#", hex digits in either case. Anything else (spaces, other lengths, non-hex digits) gives
  /// nothing.
  static std::optional<Color> fromHex(std::string_view text);

  /// "#RRGGBB" in upper case, or "#RRGGBBAA" when alpha does not round to FF. Components are
  /// clamped to 0...1 (NaN counts as 0) and rounded to the nearest of 256 steps.
  std::string toHex() const;

  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace omcore
