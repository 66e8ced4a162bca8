#pragma once

#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// The text a map coordinate (or any other double) is written as wherever the form model turns
/// one into a stored text: the shortest decimal text that reads back as the same number, with a
/// ".0" after a whole number (12.0, 12.5, -0.1275). Magnitudes below 0.0001, and from 2^53 up,
/// are written in exponent form with a signed exponent of at least two digits (1e-05, 1.5e-07,
/// 1e+16). Zero is "0.0" ("-0.0" for negative zero); not-a-number is "nan", the infinities
/// "inf" and "-inf".
OMCORE_API std::string coordinateText(double value);

}  // namespace omcore
