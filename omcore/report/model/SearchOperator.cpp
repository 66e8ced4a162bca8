/*
 * Converts search operators to and from their wire integers and tells how many input values an
 * operator takes. Ranged operators are converted by a fixed offset, which makes the enum's
 * declaration order part of the wire format; four others have numbers of their own. Reading an
 * unknown integer gives nothing.
 */
#include "omcore/report/model/SearchOperator.h"

namespace omcore {

namespace {

// `equal` (position 0) is 18 on the wire, and every later operator up to `next_n_year` follows
// without gap.
constexpr int kSearchOperatorFirstRangedRawValue = 18;
// This is position 53, so the range ends at 18 + 53 = 71. An enumerator inserted earlier would
// shift every wire value after it.
constexpr int kSearchOperatorLastRangedPosition = static_cast<int>(SearchOperator::next_n_year);

}  // namespace

int rawValue(SearchOperator op) noexcept {
  switch (op) {
    case SearchOperator::none:
      return 0;
    case SearchOperator::integration_like:
      return -1;
    case SearchOperator::integration_in:
      return -2;
    case SearchOperator::integration_starts_with:
      return -3;
    default:
      return static_cast<int>(op) + kSearchOperatorFirstRangedRawValue;
  }
}

std::optional<SearchOperator> searchOperatorFromRawValue(std::int64_t rawValue) noexcept {
  switch (rawValue) {
    case 0:
      return SearchOperator::none;
    case -1:
      return SearchOperator::integration_like;
    case -2:
      return SearchOperator::integration_in;
    case -3:
      return SearchOperator::integration_starts_with;
    default:
      break;
  }
  // Has to come before the cast, which checks nothing itself: 17 and 72 are refused, while 58
  // becomes position 40, between.
  if (rawValue < kSearchOperatorFirstRangedRawValue || rawValue > kSearchOperatorFirstRangedRawValue + kSearchOperatorLastRangedPosition) return std::nullopt;
  return static_cast<SearchOperator>(rawValue - kSearchOperatorFirstRangedRawValue);
}

InputValueNeeded valueNeeded(SearchOperator op, ColumnAccessType accessType) noexcept {
  using enum SearchOperator;
  switch (op) {
    case equal:
    case not_equal:
    case contains:
    case not_contains:
      return accessType == ColumnAccessType::form ? InputValueNeeded::single : InputValueNeeded::multiple;
    case less_than:
    case greater_than:
    case less_equal:
    case greater_equal:
    case starts_with:
    case ends_with:
    case like:
    case last_n_days:
    case next_n_days:
    case last_n_week:
    case next_n_week:
    case last_n_month:
    case next_n_month:
    case last_n_year:
    case next_n_year:
    case integration_like:
    case integration_in:
    case integration_starts_with:
      return InputValueNeeded::single;
    case between:
      return InputValueNeeded::two;
    // A new enumerator without a case above also lands here and counts as taking no input.
    default:
      return InputValueNeeded::none;
  }
}

int rawValue(FormSearchOperator op) noexcept { return static_cast<int>(op); }

std::optional<FormSearchOperator> formSearchOperatorFromRawValue(std::int64_t rawValue) noexcept {
  // The upper bound is 11 and holds as long as ends_with stays the last enumerator.
  if (rawValue < 0 || rawValue > static_cast<std::int64_t>(FormSearchOperator::ends_with)) return std::nullopt;
  return static_cast<FormSearchOperator>(rawValue);
}

}  // namespace omcore
