/*
 * Reads the row number at the end of a text, checking sign, digits and range itself so that a
 * malformed text gives -1 instead of an exception.
 */
#include "omcore/workflow/internal/WorkFlowParsingKeys.h"

#include <charconv>
#include <cstdint>

namespace omcore::detail {

std::int64_t WorkFlowParsingKeys::rowNumberFrom(std::string_view text) noexcept {
  const auto underscore = text.rfind('_');
  // With the underscore last, as in "row_", substr starts at the very end and gives an empty view,
  // which is rejected below.
  std::string_view digits = underscore == std::string_view::npos ? text : text.substr(underscore + 1);
  // A decimal integer as the platform reads one: an optional sign, then ASCII digits only.
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return -1;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (error != std::errc() || end != digits.data() + digits.size()) return -1;
  constexpr std::uint64_t kLargest = static_cast<std::uint64_t>(INT64_MAX);
  if (!negative) return magnitude <= kLargest ? static_cast<std::int64_t>(magnitude) : -1;
  if (magnitude <= kLargest) return -static_cast<std::int64_t>(magnitude);
  // The magnitude of INT64_MIN is one more than INT64_MAX, so it cannot be negated from a positive
  // value and is returned directly.
  return magnitude == kLargest + 1 ? INT64_MIN : -1;
}

}  // namespace omcore::detail
