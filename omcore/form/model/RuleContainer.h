#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// A parsed client-side rule. Defined by the rules layer; forms and fields only carry rules,
/// shared and immutable.
class Rule;

/// The rules entered under one field: the rules that run when that field changes.
struct OMCORE_API RuleContainer {
  /// The fields the rules' tasks act on.
  std::vector<FieldAccessPath> taskFieldsAccessPath;
  std::vector<std::shared_ptr<const Rule>> conditionRules;
  std::vector<std::shared_ptr<const Rule>> conditionLessRules;
};

/// A form's rules, keyed by the path of the field whose change makes them run.
using FormRules = std::unordered_map<FieldAccessPath, RuleContainer>;

}  // namespace omcore
