#include "omcore/rules/RulesExecutor.h"

#include "omcore/rules/RuleExecution.h"

namespace omcore {

Promise<WorkFlowChangeSet> RulesExecutor::executeRules(const std::string& for_, const Form& with) {
  return Promise<WorkFlowChangeSet>::fulfilled(WorkFlowController::executeFieldActionsWithCondition(for_, with));
}

Promise<WorkFlowChangeSet> RulesExecutor::executeRules(const std::string& for_, const Form& with,
                                                       const RuleEvaluationEnvironment& environment) {
  return Promise<WorkFlowChangeSet>::fulfilled(
      WorkFlowController::executeFieldActionsWithCondition(for_, with, environment));
}

}  // namespace omcore
