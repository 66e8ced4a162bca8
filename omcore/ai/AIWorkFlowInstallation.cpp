/*
 * Puts AI computations into the follow-ups of a script run and folds the script that comes after
 * them into a single change set. An awaited run passes its AI results to the next layer's
 * userInputChain and appends what that returns, while a detached run answers without waiting.
 * Failures of the script stage travel as data in followUpErrors, so the AI values survive them.
 * Installation wraps whatever is installed at that moment, so the order of installing decides what
 * next() reaches.
 */
#include "omcore/ai/AIWorkFlowInstallation.h"

#include <utility>

#include "omcore/ai/QuvaUtils.h"
#include "omcore/core/MintaraError.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/SorlaProperties.h"

namespace omcore {
namespace {

// The task kinds after which a main-form field's on-user-input script follows its AI fields.
bool aiChainsUserInput(FieldTaskType type) {
  return type == FieldTaskType::fieldSetValue || type == FieldTaskType::choiceSelect ||
         type == FieldTaskType::choiceDeSelect || type == FieldTaskType::choiceSelectAll ||
         type == FieldTaskType::choiceDeSelectAll;
}

}  // namespace

AIWorkFlowFollowUps::AIWorkFlowFollowUps(std::shared_ptr<WorkFlowFollowUps> next)
    : ChainedWorkFlowFollowUps(std::move(next)) {}

Promise<WorkFlowChangeSet> AIWorkFlowFollowUps::aiRun(const FormWorkFlowController& controller, const Form& form,
                                                      const std::optional<std::string>& recordLinkID,
                                                      const FieldAccessPath& field, FieldTaskType taskType,
                                                      WorkFlowType /*workFlowType*/, bool awaited, int depth) {
  if (!awaited) {
    // Detached: the screen hears of it; nothing of it returns to the run.
    (void)QuvaUtils::checkQuvaReturnChangeSet(form, field, controller.delegate, depth);
    // The caller still gets a fulfilled promise: no paths, no tasks, and the form just as it was
    // handed in.
    return Promise<WorkFlowChangeSet>::fulfilled(WorkFlowChangeSet({}, {}, {}, form));
  }
  const SorlaProperties context(form, std::nullopt, recordLinkID, controller.viewLinkName,
                                controller.lookupAssistant);
  Promise<WorkFlowChangeSet> computed = QuvaUtils::executeAllQuvaAPI(context, field, controller.delegate, depth);
  // Both conditions must hold: setting a cell of a subform row is a value task, yet its path is of
  // another kind, so it ends here.
  if (!aiChainsUserInput(taskType) || field.kind() != FieldAccessPath::Case::field) return computed;

  // The field's own script runs on the form that holds the AI values, one level deeper; that form
  // is the component it is sent for too (its environment and names, not the controller's).
  const auto queue = Promises::defaultQueue();
  // The continuation can run after aiRun has returned, so it owns copies instead of references,
  // and next() is read now so that the lambda does not need this object.
  return computed.then(queue, [next = next(), controller, recordLinkID, field, depth, queue](const WorkFlowChangeSet& ai) {
    FormWorkFlowController onAIForm = controller;
    onAIForm.component = std::make_shared<const FormComponent>(ai.alteredForm);
    // A missing layer and a depth beyond the limit become a rejected promise, not an early return,
    // so the recover step below lists them just like a failed script. A run already at the limit
    // starts no script, which bounds scripts and AI runs that trigger each other.
    Promise<WorkFlowChangeSet> script =
        !next || depth + 1 > kMaxWorkFlowFollowUpDepth
            ? Promise<WorkFlowChangeSet>::rejected(workFlowFollowUpRefused())
            : next->userInputChain(onAIForm, ai.alteredForm, recordLinkID, field, false, depth + 1);
    return script
        .map(queue,
             [ai](const WorkFlowChangeSet& chained) {
               // Paths and task kinds are parallel lists, so both must be extended in the same
               // order, AI entries first.
               WorkFlowChangeSet merged = ai;
               merged.fieldAccessPathArray.insert(merged.fieldAccessPathArray.end(),
                                                  chained.fieldAccessPathArray.begin(),
                                                  chained.fieldAccessPathArray.end());
               merged.taskType.insert(merged.taskType.end(), chained.taskType.begin(), chained.taskType.end());
               merged.formChangeSet.insert(merged.formChangeSet.end(), chained.formChangeSet.begin(),
                                           chained.formChangeSet.end());
               // The script started from the AI form, so its changes are combined into that one;
               // combining into the original form would drop the AI values.
               merged.alteredForm = FormWorkFlowController::combineForm(chained, ai.alteredForm);
               merged.followUpErrors.insert(merged.followUpErrors.end(), chained.followUpErrors.begin(),
                                            chained.followUpErrors.end());
               return merged;
             })
        .recover(queue, [ai](const Error& error) {
          WorkFlowChangeSet listed = ai;
          listed.followUpErrors.push_back(error);
          return listed;
        });
  });
}

void installAIIntoWorkFlow() {
  auto installed = installedWorkFlowFollowUps();
  // Without this check a second call would wrap the AI layer in another one. An empty installation
  // fails the cast and is wrapped with a null next.
  if (std::dynamic_pointer_cast<AIWorkFlowFollowUps>(installed)) return;
  installWorkFlowFollowUps(std::make_shared<AIWorkFlowFollowUps>(std::move(installed)));
}

}  // namespace omcore
