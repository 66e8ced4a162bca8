#include "omcore/form/CoordinateText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace omcore {

namespace {

// Past 2^53 not every whole number has a double of its own; the plain decimal form would then
// print digits the number does not hold, so those are written with an exponent as well.
constexpr double kCoordinateTextPlainLimit = 9007199254740992.0;
constexpr double kCoordinateTextSmallLimit = 0.0001;

}  // namespace

std::string coordinateText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  const double magnitude = std::fabs(value);
  const bool exponentForm = magnitude < kCoordinateTextSmallLimit || magnitude >= kCoordinateTextPlainLimit;
  // Large enough for the longest shortest-round-trip text of a double in either form.
  std::array<char, 64> buffer{};
  const auto written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                    exponentForm ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer.data(), written.ptr);
  if (!exponentForm && text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace omcore
