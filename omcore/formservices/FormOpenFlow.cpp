/*
 * Picks one of three ways to open a form, testing for an on-load script first because that branch
 * runs the rules as well.
 */
#include "omcore/formservices/FormOpenFlow.h"

#include <utility>

#include "omcore/rules/RuleExecution.h"
#include "omcore/workflow/FormOnLoadAPIService.h"

namespace omcore {

WorkFlowChangeSet FormOpenFlow::emptyChangeSet(const Form& form) { return WorkFlowChangeSet({}, {}, {}, form); }

Promise<WorkFlowChangeSet> FormOpenFlow::open(const Form& form, const FormOnLoadContext& context) {
  if (form.hasOnLoad()) {
    const Form ruled = WorkFlowController::executeFieldActions(form, false).alteredForm;
    // The locked pointer keeps the screen alive while the run is set up, and the same answer
    // decides both what the service receives and which run is started.
    const std::shared_ptr<FormOnUserInputResponseProtocol> screen = context.delegate.lock();
    const FormOnLoadAPIService onLoad(ruled, context.component, context.formAccessType, context.recordLinkID,
                                      context.reportLinkName, context.lookupAssistant, screen);
    return screen ? onLoad.asyncExecute() : onLoad.execute();
  }
  if (form.hasRule()) return Promise<WorkFlowChangeSet>::fulfilled(WorkFlowController::executeFieldActions(form, false));
  return Promise<WorkFlowChangeSet>::fulfilled(emptyChangeSet(form));
}

}  // namespace omcore
