#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// A coordinate (latitude or longitude) as text: the shortest decimal text that reads back as the
/// same number, a whole number keeping one decimal ("12.0", "12.5", "-0.1275"); magnitudes below
/// 0.0001 or from 1e16 up in exponent form with at least two exponent digits ("1e-05", "1e+16").
/// Never depends on the device's locale.
OMCORE_API std::string coordinateText(double value);

/// The same text at float precision: `value` narrowed to a 32-bit float and written as the shortest
/// text that reads back as that float ("12.5", "77.25", "80.0"; 12.3456789 gives "12.345679").
OMCORE_API std::string floatCoordinateText(double value);

/// The number of a coordinate text: the whole text must be one floating-point number in the C
/// locale (decimal or exponent form, no spaces around it); nothing otherwise, and nothing for
/// infinities and NaN.
OMCORE_API std::optional<double> coordinateFromText(std::string_view text);

}  // namespace omcore
