/*
 * Decides what happens after a field's value has changed: either a script run is started or the
 * screen is told at once that the step is complete. The field and the form's type are checked
 * first; then the type selects which stored properties are copied into the run's context, and a
 * missing one throws before the run starts.
 */
#include "omcore/workflow/OnUserInputUtils.h"

#include "omcore/core/MintaraError.h"
#include "omcore/workflow/FormOnUserInputAPIServiceWrapper.h"
#include "omcore/workflow/internal/WorkFlowDelegateCalls.h"

namespace omcore {

void OnUserInputUtils::proceedForUserInputChanges(const FieldAccessPath& fieldAccessPath) const {
  const Form& form = sorlaProperties.form;
  const auto field = form.formType == FormAccessType::bulkEditForm ? std::nullopt : form.getField(fieldAccessPath);
  if (!field || !(*field)->onUserInputExists()) {
    // The lambda holds its own copies of the path and tag because it can run after this call has
    // returned.
    detail::postToFormDelegate(delegate, [path = fieldAccessPath, tag = sorlaProperties.tagId](
                                             FormOnUserInputResponseProtocol& host) { host.sorlaCompleted(path, tag); });
    return;
  }
  FormOnUserInputAPIServiceWrapper::Context context;
  context.tagId = sorlaProperties.tagId;
  switch (form.formType) {
    case FormAccessType::editForm:
      if (!sorlaProperties.recordLinkID || !sorlaProperties.viewLinkName) {
        throw Error(FormError::sorlaError("RecordLinkId and ViewLinkName is required"));
      }
      context.recordLinkID = *sorlaProperties.recordLinkID;
      context.reportLinkName = *sorlaProperties.viewLinkName;
      break;
    case FormAccessType::viewAddForm:
      if (!sorlaProperties.viewLinkName) throw Error(FormError::sorlaError("ViewLinkName is required"));
      context.reportLinkName = *sorlaProperties.viewLinkName;
      break;
    case FormAccessType::lookupForm:
      if (!sorlaProperties.lookupAssistant) throw Error(FormError::sorlaError("Lookup Assistant is required"));
      context.lookupAssistant = sorlaProperties.lookupAssistant;
      break;
    // These add nothing beyond the tag; a bulk edit has already returned above, since its field
    // was forced to nullopt.
    case FormAccessType::liveForm:
    case FormAccessType::unknownForm:
    case FormAccessType::bulkEditForm:
      break;
  }
  FormOnUserInputAPIServiceWrapper::start(fieldAccessPath, form, false, context, delegate);
}

}  // namespace omcore
