#include "omcore/storage/SQLNumber.h"

#include <charconv>
#include <cmath>

namespace omcore {

std::optional<double> sqlNumberFromText(std::string_view text) noexcept {
  if (text.empty()) return std::nullopt;
  // from_chars reads the C locale's form and never the host's; it takes "inf" and "nan" too,
  // which are refused below, and no leading "+" or space.
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // A leading "." or a "." without digits after it is not read as a number in this form.
  const std::string_view digits = text.front() == '-' ? text.substr(1) : text;
  if (digits.empty() || !(digits.front() >= '0' && digits.front() <= '9')) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace omcore
