/*
 * Starts the script run that follows from a changed field and folds the caller's own changes into
 * its answer. The kind of the field's path decides between a run for a form field and one for a
 * single subform cell, and each builds a request service and returns its promise. The depth passes
 * through unchanged, so the caller must already have counted the new level.
 */
#include <algorithm>
#include <memory>
#include <utility>

#include "omcore/core/MintaraError.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/workflow/FormOnUserInputAPIService.h"
#include "omcore/workflow/FormWorkFlowController.h"

// The follow-up runs of a script's task list: the on-user-input or formula run of a field that a
// task set, one level deeper than the run that set it.

namespace omcore {

Promise<WorkFlowChangeSet> FormWorkFlowController::userInputChain(const Form& form_,
                                                                  const std::optional<std::string>& recordLinkID,
                                                                  std::shared_ptr<const ComponentProtocol> component_,
                                                                  const std::string& fieldLinkName, bool isFormula,
                                                                  int depth) const {
  // Only edit and bulk-edit forms pass their record id on. For another form type an empty string
  // goes to the service even when recordLinkID holds a value.
  const bool sendsRecord = form_.formType == FormAccessType::editForm || form_.formType == FormAccessType::bulkEditForm;
  return FormOnUserInputAPIService(form_, std::move(component_), fieldLinkName, form_.formType, isFormula,
                                   sendsRecord ? recordLinkID.value_or("") : std::string(), viewLinkName.value_or(""),
                                   lookupAssistant, delegate, std::nullopt, std::nullopt, depth)
      .executeChain();
}

// The row is addressed by three names: the subform, the column within it and the entry id of the
// row. Here the record id is passed on whatever the form type.
Promise<WorkFlowChangeSet> FormWorkFlowController::userInputSubFormChain(
    const Form& form_, const std::optional<std::string>& recordLinkID,
    std::shared_ptr<const ComponentProtocol> component_, const std::string& subFormLinkName,
    const std::string& fieldLinkName, const std::string& entryId, bool isFormula, int depth) const {
  return FormOnUserInputAPIService(form_, std::move(component_), subFormLinkName, fieldLinkName, entryId,
                                   form_.formType, isFormula, recordLinkID.value_or(""), viewLinkName.value_or(""),
                                   lookupAssistant, delegate, std::nullopt, std::nullopt, depth)
      .executeChain();
}

Promise<WorkFlowChangeSet> FormWorkFlowController::constructNewWorkFlowChangeSetfrom(
    const std::vector<FieldAccessPath>& newAccessPath, const Form& alteredForm,
    const std::optional<std::string>& recordLinkID, std::shared_ptr<const ComponentProtocol> component_,
    const FieldAccessPath& fieldAccessPath, bool isFormula, int depth) const {
  // The starting value is a refusal, so the composite kinds, which start no run in the switch, end
  // as an invalid request.
  Promise<WorkFlowChangeSet> followUp = Promise<WorkFlowChangeSet>::rejected(
      CommonError::requestError(RequestError::invalidRequest));
  switch (fieldAccessPath.kind()) {
    case FieldAccessPath::Case::field:
      followUp = userInputChain(alteredForm, recordLinkID, component, fieldAccessPath.linkName(), isFormula, depth);
      break;
    case FieldAccessPath::Case::subFormField:
      followUp = userInputSubFormChain(alteredForm, recordLinkID, std::move(component_), fieldAccessPath.linkName(),
                                       fieldAccessPath.fieldLinkName(), fieldAccessPath.entryId(), isFormula, depth);
      break;
    case FieldAccessPath::Case::compositeField:
    case FieldAccessPath::Case::subFormCompositeField:
      break;
  }
  // The paths are captured by value because the continuation runs later on another queue, when the
  // caller's list may be gone.
  return followUp.map(Promises::defaultQueue(), [newAccessPath](WorkFlowChangeSet changeSet) {
    for (const FieldAccessPath& path : newAccessPath) {
      const auto& listed = changeSet.fieldAccessPathArray;
      // The search covers paths added by earlier turns too, so each path is added at most once.
      // With Hours listed and Hours, Stage, Stage to add, only one Stage is appended. The path and
      // its task kind are pushed together, because the two lists are read by the same index.
      if (std::find(listed.begin(), listed.end(), path) != listed.end()) continue;
      changeSet.fieldAccessPathArray.push_back(path);
      changeSet.taskType.push_back(FieldTaskType::fieldSetValue);
    }
    return changeSet;
  });
}

}  // namespace omcore
