#include "omcore/core/CoordinateText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace omcore {

namespace {

/// One rule for both precisions: `to_chars` gives the shortest round trip of the type it is given.
template <class Number>
std::string shortestCoordinateText(Number value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::array<char, 64> buffer{};
  const double magnitude = std::fabs(static_cast<double>(value));
  const bool exponent = magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16);
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                     exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer.data(), written.ptr);
  if (!exponent && text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string coordinateText(double value) { return shortestCoordinateText(value); }

std::string floatCoordinateText(double value) { return shortestCoordinateText(static_cast<float>(value)); }

std::optional<double> coordinateFromText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // from_chars takes no leading "+", which strtod accepts; allow it the same way.
  std::string_view digits = text;
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') return std::nullopt;
  }
  double value = 0;
  const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (read.ec != std::errc() || read.ptr != digits.data() + digits.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace omcore
