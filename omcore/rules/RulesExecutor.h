#pragma once

#include <string>

#include "omcore/form/model/Form.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/RuleConditionPredicate.h"
#include "omcore/rules/WorkFlowChangeSet.h"

namespace omcore {

/// The home of the rule run behind the form façade's `executeFieldAction`. Never instantiated.
class OMCORE_API RulesExecutor {
 public:
  RulesExecutor() = delete;

  /// Runs the rules that depend on the main-form field `for_` against `with`
  /// (`WorkFlowController::executeFieldActionsWithCondition`) at once, on the calling thread, and
  /// returns a promise already fulfilled with the change set. Never rejected: a name that is no
  /// main-form field fulfils with a change set without entries whose altered form is `with`.
  static Promise<WorkFlowChangeSet> executeRules(const std::string& for_, const Form& with);
  /// As above, with the clock, zone, locale and user ids of `environment`.
  static Promise<WorkFlowChangeSet> executeRules(const std::string& for_, const Form& with,
                                                 const RuleEvaluationEnvironment& environment);
};

}  // namespace omcore
