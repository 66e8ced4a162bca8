/*
 * Starts a field's run for a host event and reports the end of the whole chain to the screen.
 * Construction already sends the request through a temporary `FormOnUserInputAPIService` and keeps
 * only its promise, the path, the tag and the weak screen. `executeChain` then hangs the completed
 * call on that promise. `start` is the entry that does both steps, after turning any of the four
 * path kinds into a main-form or a subform-row run.
 */
#include "omcore/workflow/FormOnUserInputAPIServiceWrapper.h"

#include <utility>

#include "omcore/workflow/FormOnUserInputAPIService.h"
#include "omcore/workflow/internal/WorkFlowDelegateCalls.h"

namespace omcore {

// `promise` is the first member declared, so the request goes out before the other members are
// set. `delegate` and `tagId_` are therefore copied into the service and moved only in the later
// initialisers; moving them in the first one would leave the wrapper without screen or tag. No
// depth is passed, so the run counts as level 0.
FormOnUserInputAPIServiceWrapper::FormOnUserInputAPIServiceWrapper(
    const Form& form, std::shared_ptr<const ComponentProtocol> component, const std::string& executingFieldName,
    FormAccessType formAccessType, bool isFormula, const std::string& recordLinkID, const std::string& reportLinkName,
    const std::optional<LookUpAPIConfiguration>& lookupAssistant,
    std::weak_ptr<FormOnUserInputResponseProtocol> delegate, std::optional<std::string> tagId_,
    std::optional<WorkFlowType> workFlowType)
    : promise(FormOnUserInputAPIService(form, std::move(component), executingFieldName, formAccessType, isFormula,
                                        recordLinkID, reportLinkName, lookupAssistant, delegate, tagId_, workFlowType)
                  .executeChain()),
      fieldAccessPath(FieldAccessPath::field(executingFieldName)),
      tagId(std::move(tagId_)),
      interactorDelegate(std::move(delegate)) {}

// The order of initialisation matters here as in the constructor above. The path stored here is
// built from the same three names the service uses, so the completed call matches the run's
// started and finished calls.
FormOnUserInputAPIServiceWrapper::FormOnUserInputAPIServiceWrapper(
    const Form& form, std::shared_ptr<const ComponentProtocol> component, const std::string& subFormFieldName,
    const std::string& executingFieldName, const std::string& entryId, FormAccessType formAccessType, bool isFormula,
    const std::string& recordLinkID, const std::string& reportLinkName,
    const std::optional<LookUpAPIConfiguration>& lookupAssistant,
    std::weak_ptr<FormOnUserInputResponseProtocol> delegate, std::optional<std::string> tagId_,
    std::optional<WorkFlowType> workFlowType)
    : promise(FormOnUserInputAPIService(form, std::move(component), subFormFieldName, executingFieldName, entryId,
                                        formAccessType, isFormula, recordLinkID, reportLinkName, lookupAssistant,
                                        delegate, tagId_, workFlowType)
                  .executeChain()),
      fieldAccessPath(FieldAccessPath::subFormField(subFormFieldName, entryId, executingFieldName)),
      tagId(std::move(tagId_)),
      interactorDelegate(std::move(delegate)) {}

// Each call attaches another callback, so calling this twice on one wrapper would report
// completion twice. The callback holds its own copies, which lets the wrapper be destroyed while
// the run is still going.
void FormOnUserInputAPIServiceWrapper::executeChain() const {
  // Once, after success or failure: the run has posted its finished call by then.
  (void)promise.always(Promises::defaultQueue(),
                       [screen = interactorDelegate, path = fieldAccessPath, tag = tagId] {
                         detail::postToFormDelegate(screen, [path, tag](FormOnUserInputResponseProtocol& host) {
                           host.sorlaCompleted(path, tag);
                         });
                       });
}

void FormOnUserInputAPIServiceWrapper::start(const FieldAccessPath& fieldAccessPath, const Form& form, bool isFormula,
                                             const Context& context,
                                             std::weak_ptr<FormOnUserInputResponseProtocol> delegate) {
  // The form stands in as its own component, so the workspace and app names in the endpoint come
  // from it.
  auto component = std::make_shared<FormComponent>(form);
  switch (fieldAccessPath.kind()) {
    // Both kinds need only `linkName()`; a composite field therefore runs as a whole, whichever
    // part was named.
    case FieldAccessPath::Case::field:
    case FieldAccessPath::Case::compositeField:
      FormOnUserInputAPIServiceWrapper(form, std::move(component), fieldAccessPath.linkName(), form.formType,
                                       isFormula, context.recordLinkID, context.reportLinkName,
                                       context.lookupAssistant, std::move(delegate), context.tagId)
          .executeChain();
      return;
    // For this kind `linkName()` is the subform and `fieldLinkName()` the field in the row.
    case FieldAccessPath::Case::subFormField:
      FormOnUserInputAPIServiceWrapper(form, std::move(component), fieldAccessPath.linkName(),
                                       fieldAccessPath.fieldLinkName(), fieldAccessPath.entryId(), form.formType,
                                       isFormula, context.recordLinkID, context.reportLinkName,
                                       context.lookupAssistant, std::move(delegate), context.tagId)
          .executeChain();
      return;
    // Here `linkName()` is the composite field and the subform comes from `subFormLinkName()`,
    // unlike the case above. Copying that case's accessors would send the field's name as the
    // subform. A path kind without a case in this switch would start no run, and the screen would
    // hear nothing.
    case FieldAccessPath::Case::subFormCompositeField:
      FormOnUserInputAPIServiceWrapper(form, std::move(component), fieldAccessPath.subFormLinkName(),
                                       fieldAccessPath.linkName(), fieldAccessPath.entryId(), form.formType,
                                       isFormula, context.recordLinkID, context.reportLinkName,
                                       context.lookupAssistant, std::move(delegate), context.tagId)
          .executeChain();
      return;
  }
}

}  // namespace omcore
