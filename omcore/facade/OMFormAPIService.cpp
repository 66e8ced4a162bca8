#include "omcore/facade/OMFormAPIService.h"

#include <utility>

#include "omcore/core/APIRunner.h"
#include "omcore/rules/RulesExecutor.h"

namespace omcore {

void OMFormAPIService::executeFieldAction(const std::string& forFieldLinkName, const Form& form,
                                          ResultCompletion<WorkFlowChangeSet> completionHandler) {
  detail::deliverOutcome(RulesExecutor::executeRules(forFieldLinkName, form), std::move(completionHandler));
}

}  // namespace omcore
