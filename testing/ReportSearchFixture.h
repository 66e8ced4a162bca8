#pragma once

// A search the user applied to one report column, as the tests of everything that turns searches
// into requests or statements build it.

#include <string>
#include <utility>
#include <vector>

#include "omcore/report/model/ReportQueryItems.h"

namespace omcore::testing {

/// The column `linkName` (also its display name) searched with `op` over `values`, whose ids are
/// "v0", "v1", ... in order.
inline SearchableColumn userSearchColumn(const std::string& linkName, ColumnType type, SearchOperator op,
                                         const std::vector<std::string>& values) {
  std::vector<ConditionValue> conditionValues;
  for (std::size_t i = 0; i < values.size(); ++i) conditionValues.emplace_back("v" + std::to_string(i), values[i]);
  return SearchableColumn(linkName, linkName, {}, type, ColumnProperty::none(),
                          SearchCondition(op, std::move(conditionValues), SearchCondition::ValueType::userApplied),
                          std::nullopt, ColumnAccessType::report);
}

}  // namespace omcore::testing
