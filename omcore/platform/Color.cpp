/*
 * Converts between hex colour text and components in 0...1. Both directions go through whole
 * bytes, so a colour read from text writes back as the same byte values.
 */
#include "omcore/platform/Color.h"
#include "omcore/platform/internal/HexDigit.h"

#include <cmath>

namespace omcore {

namespace {

int toByte(double component) {
  // Tested first: a NaN would slip past both comparisons and reach `lround`.
  if (std::isnan(component)) return 0;
  if (component <= 0) return 0;
  if (component >= 1) return 255;
  // 0.5 gives 127.5, which rounds up to 128 (80).
  return static_cast<int>(std::lround(component * 255.0));
}

}  // namespace

std::optional<Color> Color::fromHex(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 3 && text.size() != 6 && text.size() != 8) return std::nullopt;
  int digits[8];
  for (std::size_t i = 0; i < text.size(); ++i) {
    digits[i] = detail::hexDigitValue(text[i]);
    if (digits[i] < 0) return std::nullopt;
  }
  int components[4] = {0, 0, 0, 255};
  if (text.size() == 3) {
    // Doubling a digit is times 17: A is 10, giving 170 (AA).
    for (int i = 0; i < 3; ++i) components[i] = digits[i] * 17;
  } else {
    for (std::size_t i = 0; i < text.size() / 2; ++i) components[i] = digits[2 * i] * 16 + digits[2 * i + 1];
  }
  return Color{components[0] / 255.0, components[1] / 255.0, components[2] / 255.0, components[3] / 255.0};
}

std::string Color::toHex() const {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text = "#";
  auto append = [&](double component) {
    int byte = toByte(component);
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  };
  append(red);
  append(green);
  append(blue);
  // Compares the rounded byte, so 0.999 (254.745, hence 255) is left out.
  if (toByte(alpha) != 255) append(alpha);
  return text;
}

}  // namespace omcore
