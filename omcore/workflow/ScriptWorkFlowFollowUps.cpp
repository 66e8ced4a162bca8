/*
 * Connects field scripts to the two places that start them. Installation puts runInitialFormula
 * into the form reader's parser set and wraps the installed follow-ups in a
 * ScriptWorkFlowFollowUps. A chained run then arrives at userInputChain, which hands it to the
 * controller according to the kind of field path, while a formula request becomes a service run
 * whose change set is turned into a function over forms. Both answer a request they cannot run
 * with a rejected promise.
 */
#include "omcore/workflow/ScriptWorkFlowFollowUps.h"

#include <utility>

#include "omcore/core/MintaraError.h"
#include "omcore/form/definition/FormLayerParsers.h"
#include "omcore/workflow/FormOnUserInputAPIService.h"
#include "omcore/workflow/FormWorkFlowController.h"

namespace omcore {
namespace {

// One request of the form reader's initial formula pass; its answer carries into a form as any
// change set does.
Promise<std::function<Form(const Form&)>> runInitialFormula(const InitialFormulaRequest& request) {
  // Must come first, because both service runs below dereference request.form.
  if (!request.form) return Promise<std::function<Form(const Form&)>>::rejected(workFlowFollowUpRefused());
  const Promise<WorkFlowChangeSet> run =
      request.subFormFieldName
          ? FormOnUserInputAPIService(*request.form, request.component, *request.subFormFieldName,
                                      request.executingFieldName, request.entryId, request.formAccessType, true,
                                      request.recordLinkID, request.reportLinkName, request.lookupAssistant, {},
                                      std::nullopt, WorkFlowType::initialFormulaSubForm)
                .executeChain()
          : FormOnUserInputAPIService(*request.form, request.component, request.executingFieldName,
                                      request.formAccessType, true, request.recordLinkID, request.reportLinkName,
                                      request.lookupAssistant, {}, std::nullopt, WorkFlowType::initialFormulaMainForm)
                .executeChain();
  // The change set is captured by value, so the function can outlive the run, and it is applied to
  // the form passed in at that time, not to request.form.
  return run.map([](const WorkFlowChangeSet& changeSet) {
    return std::function<Form(const Form&)>(
        [changeSet](const Form& form) { return FormWorkFlowController::combineForm(changeSet, form); });
  });
}

}  // namespace

ScriptWorkFlowFollowUps::ScriptWorkFlowFollowUps(std::shared_ptr<WorkFlowFollowUps> next)
    : ChainedWorkFlowFollowUps(std::move(next)) {}

Promise<WorkFlowChangeSet> ScriptWorkFlowFollowUps::userInputChain(const FormWorkFlowController& controller,
                                                                   const Form& form,
                                                                   const std::optional<std::string>& recordLinkID,
                                                                   const FieldAccessPath& field, bool isFormula,
                                                                   int depth) {
  // Both composite kinds leave the switch and reach the refusal below; depth is passed on as
  // received, not counted here.
  switch (field.kind()) {
    case FieldAccessPath::Case::field:
      return controller.userInputChain(form, recordLinkID, controller.component, field.linkName(), isFormula, depth);
    case FieldAccessPath::Case::subFormField:
      return controller.userInputSubFormChain(form, recordLinkID, controller.component, field.linkName(),
                                              field.fieldLinkName(), field.entryId(), isFormula, depth);
    case FieldAccessPath::Case::compositeField:
    case FieldAccessPath::Case::subFormCompositeField:
      break;
  }
  return Promise<WorkFlowChangeSet>::rejected(workFlowFollowUpRefused());
}

void installScriptsIntoWorkFlow() {
  // Starts from the installed set, so putting it back replaces formulaRun and keeps the other
  // entries.
  FormLayerParsers parsers = installedFormLayerParsers();
  parsers.formulaRun = runInitialFormula;
  installFormLayerParsers(std::move(parsers));

  auto installed = installedWorkFlowFollowUps();
  // A repeated call finds the wrapper in front and stops, so it is not wrapped in itself. With
  // nothing installed the cast gives null and the new wrapper gets a null next.
  if (std::dynamic_pointer_cast<ScriptWorkFlowFollowUps>(installed)) return;
  installWorkFlowFollowUps(std::make_shared<ScriptWorkFlowFollowUps>(std::move(installed)));
}

}  // namespace omcore
