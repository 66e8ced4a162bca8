#pragma once

#include <cstdint>
#include <optional>

#include "omcore/platform/Export.h"

namespace omcore {

/// How many input values an operator takes.
enum class InputValueNeeded { none, single, two, multiple };

/// Where a column is searched: in a report, in a form (lookup searches) or in an approval list.
/// Every column read from a report reply is `report`.
enum class ColumnAccessType { report, form, approval };

/// The operator of a report search condition. The enumerators are in declaration order; the
/// integer that travels on the wire is `rawValue(op)`: `equal` 18 up to `next_n_year` 71 without
/// gap, `none` 0, and the integration operators -1, -2, -3.
enum class SearchOperator {
  equal,
  not_equal,
  less_than,
  greater_than,
  less_equal,
  greater_equal,
  starts_with,
  ends_with,
  contains,
  not_contains,
  like,
  empty,
  not_empty,
  yesterday,
  today,
  tomorrow,
  last_7_days,
  last_30_days,
  last_60_days,
  last_90_days,
  last_120_days,
  next_7_days,
  next_30_days,
  next_60_days,
  next_90_days,
  next_120_days,
  last_month,
  this_month,
  next_month,
  current_prev_month,
  current_next_month,
  true_op,
  false_op,
  last_year,
  current_year,
  next_year,
  last_2_year,
  next_2_year,
  current_prev_year,
  current_next_year,
  between,
  this_week,
  last_week,
  next_week,
  current_prev_week,
  current_next_week,
  last_n_days,
  next_n_days,
  last_n_week,
  next_n_week,
  last_n_month,
  next_n_month,
  last_n_year,
  next_n_year,
  none,
  integration_like,
  integration_in,
  integration_starts_with,
};

/// The wire integer of the operator.
OMCORE_API int rawValue(SearchOperator op) noexcept;
/// Exactly the 58 wire integers; anything else (1 to 17, 72, ...) gives nothing.
OMCORE_API std::optional<SearchOperator> searchOperatorFromRawValue(std::int64_t rawValue) noexcept;

/// How many input values the operator takes under an access type: `equal`, `not_equal`,
/// `contains` and `not_contains` take one in a form and several elsewhere; `between` two; the
/// value-less ranges, `empty`, `not_empty`, `true_op`, `false_op` and `none` none; the rest one.
OMCORE_API InputValueNeeded valueNeeded(SearchOperator op, ColumnAccessType accessType) noexcept;

/// The operators of searches over lookup data kept on the device. The raw value is the position;
/// note `greater_than` comes before `less_than` here.
enum class FormSearchOperator {
  equal,
  not_equal,
  greater_than,
  less_than,
  greater_equal,
  less_equal,
  empty,
  not_empty,
  contains,
  not_contains,
  starts_with,
  ends_with,
};

OMCORE_API int rawValue(FormSearchOperator op) noexcept;
/// 0 to 11; nothing for any other integer.
OMCORE_API std::optional<FormSearchOperator> formSearchOperatorFromRawValue(std::int64_t rawValue) noexcept;

}  // namespace omcore
