#include "omcore/rules/RulesExecutor.h"

#include "omcore/platform/Error.h"
#include "omcore/rules/RuleExecution.h"

namespace omcore {

namespace {

// The pass runs here, on the calling thread, as the work of the promise it answers with: what it
// throws rejects that promise instead of leaving the call.
template <class Pass>
Promise<WorkFlowChangeSet> rulesAsPromise(Pass pass) {
  auto [promise, resolver] = Promise<WorkFlowChangeSet>::pending();
  try {
    (void)resolver.fulfill(pass());
  } catch (...) {
    (void)resolver.reject(exported::errorFromCurrentException());
  }
  return promise;
}

}  // namespace

Promise<WorkFlowChangeSet> RulesExecutor::executeRules(const std::string& for_, const Form& with) {
  return rulesAsPromise([&] { return WorkFlowController::executeFieldActionsWithCondition(for_, with); });
}

Promise<WorkFlowChangeSet> RulesExecutor::executeRules(const std::string& for_, const Form& with,
                                                       const RuleEvaluationEnvironment& environment) {
  return rulesAsPromise([&] { return WorkFlowController::executeFieldActionsWithCondition(for_, with, environment); });
}

}  // namespace omcore
