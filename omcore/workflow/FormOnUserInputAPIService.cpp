/*
 * Builds the POST for a single field's script or formula, sends it, and tells the host's screen
 * when the run starts and ends. Both public constructors reduce their arguments to one request and
 * one field path and hand them to the private constructor, so a main-form field and a subform
 * row's field differ only in path and query. `executeChain` then sends that request, passes the
 * pending reply to `FormWorkFlowAdapter` and settles with its outcome. The started and finished
 * calls carry the same path and tag, so the screen can pair them.
 */
#include "omcore/workflow/FormOnUserInputAPIService.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/workflow/FormWorkFlowAdapter.h"
#include "omcore/workflow/internal/ScriptRequests.h"
#include "omcore/workflow/internal/WorkFlowDelegateCalls.h"

namespace omcore {
namespace {

// `isFormula` decides only this last part of the endpoint and, through `runType`, the run's type;
// body and query are built the same way for both kinds of run.
std::string_view scriptAction(bool isFormula) {
  return isFormula ? APIPathKeys::calculateformula : APIPathKeys::onuserinput;
}

Request::Path userInputPath(const ComponentProtocol* component, const Form& form, const std::string& field,
                            std::optional<std::string> subForm, bool isFormula) {
  // The names below are read through `component`, so null has to leave here. The failure is stored
  // as the request's path, and the constructor still completes.
  if (component == nullptr) return Result<EncodedPath>::failure(Error(RequestError::invalidRequest));
  return URLPathConstants::formFieldEndpoint(component->workSpaceName(), component->appLinkName(), form.linkName(),
                                           field, std::move(subForm), scriptAction(isFormula));
}

// The row goes first: its number on the wire (position + 1) and its sequence id, neither when the
// subform or the row is not there.
Parameters rowParameters(const Form& form, const std::string& subFormFieldName, const std::string& entryId) {
  Parameters parameters;
  // A missing field leaves `subForm` null, and so does a cast that yields nothing. Both return
  // empty parameters, so the request is still built, only without a row.
  const auto field = form.getField(FieldAccessPath::field(subFormFieldName));
  const auto* subForm = field ? field->typeCast<SubFormField>() : nullptr;
  if (subForm == nullptr) return parameters;
  const auto position = subForm->getRowNumber(entryId);
  // The position is checked against the entry count before `getEntry` uses it: with three entries
  // 0 to 2 pass, while 3, a negative position or none returns without row parameters.
  if (!position || *position < 0 || *position >= subForm->getEntriesCount()) return parameters;
  const auto row = subForm->getEntry(*position);
  if (!row) return parameters;
  // Positions count from 0, the wire from 1. For entry id "81" at position 2 the number is "3";
  // the sequence id is then "81_3" when the entry type's raw value is "update" and "t::row_3" for
  // any other type.
  const std::string number = std::to_string(*position + 1);
  parameters.set(std::string(FormAPIParameterKeys::rowNumber), number);
  parameters.set(std::string(FormAPIParameterKeys::rowseqid),
                 rawValue(row->entryType) == "update" ? entryId + "_" + number : "t::row_" + number);
  return parameters;
}

// A forced type wins over `isFormula` here but does not change the endpoint: a formula run forced
// to another type is still sent to the formula action.
WorkFlowType runType(bool isFormula, const std::optional<WorkFlowType>& forced) {
  if (forced) return *forced;
  return isFormula ? WorkFlowType::formula : WorkFlowType::onUserInput;
}

// The body is built from the form and record id as they are at construction. Changing the
// service's public `form` or `recordLinkID` afterwards affects what the adapter is given, not what
// is sent.
Request userInputRequest(Request::Path path, Parameters parameters, const std::string& recordLinkID, const Form& form,
                         const ComponentProtocol* component) {
  return Request(Request::WithPathAndBody{
      .path = std::move(path),
      .parameters = std::move(parameters),
      .bodyParams = HTTPBody::dictionary(detail::scriptBody(recordLinkID, form)),
      .httpMethod = HTTPMethod::post,
      .timeout = FormOnUserInputAPIService::kScriptTimeout,
      .environmentInfo = component ? component->environmentInfo() : std::nullopt,
  });
}

}  // namespace

// Only the request, the path and the plain values are taken by value, since they are built fresh
// for the call or are cheap to copy. The initialisers are the first place where the caller's form,
// ids and delegate are really moved.
FormOnUserInputAPIService::FormOnUserInputAPIService(
    Request request, Form&& form_, std::shared_ptr<const ComponentProtocol>&& component_,
    FieldAccessPath fieldAccessPath_, WorkFlowType workFlowType_, std::string&& recordLinkID_,
    std::string&& reportLinkName_, std::optional<LookUpAPIConfiguration>&& lookupAssistant_,
    std::weak_ptr<FormOnUserInputResponseProtocol>&& delegate, std::optional<std::string>&& tagId_, int depth_)
    : customUrlRequest(std::move(request)),
      form(std::move(form_)),
      interactorDelegate(std::move(delegate)),
      component(std::move(component_)),
      fieldAccessPath(std::move(fieldAccessPath_)),
      workFlowType(workFlowType_),
      recordLinkID(std::move(recordLinkID_)),
      reportLinkName(std::move(reportLinkName_)),
      lookupAssistant(std::move(lookupAssistant_)),
      tagId(std::move(tagId_)),
      depth(depth_) {}

// The argument list both reads `form_`, `component_` and the ids to build the request and passes
// them on with `std::move`, in an order the language leaves open. That works because the private
// constructor binds references; by-value parameters there could empty the form before its values
// were read.
FormOnUserInputAPIService::FormOnUserInputAPIService(
    Form form_, std::shared_ptr<const ComponentProtocol> component_, const std::string& executingFieldName,
    FormAccessType formAccessType, bool isFormula, std::string recordLinkID_, std::string reportLinkName_,
    std::optional<LookUpAPIConfiguration> lookupAssistant_, std::weak_ptr<FormOnUserInputResponseProtocol> delegate,
    std::optional<std::string> tagId_, std::optional<WorkFlowType> workFlowType_, int depth_)
    : FormOnUserInputAPIService(
          userInputRequest(
              userInputPath(component_.get(), form_, executingFieldName, std::nullopt, isFormula),
              detail::scriptAccessParameters(formAccessType, recordLinkID_, reportLinkName_, lookupAssistant_, true),
              recordLinkID_, form_, component_.get()),
          std::move(form_), std::move(component_), FieldAccessPath::field(executingFieldName),
          runType(isFormula, workFlowType_), std::move(recordLinkID_), std::move(reportLinkName_),
          std::move(lookupAssistant_), std::move(delegate), std::move(tagId_), depth_) {}

FormOnUserInputAPIService::FormOnUserInputAPIService(
    Form form_, std::shared_ptr<const ComponentProtocol> component_, const std::string& subFormFieldName,
    const std::string& executingFieldName, const std::string& entryId, FormAccessType formAccessType, bool isFormula,
    std::string recordLinkID_, std::string reportLinkName_, std::optional<LookUpAPIConfiguration> lookupAssistant_,
    std::weak_ptr<FormOnUserInputResponseProtocol> delegate, std::optional<std::string> tagId_,
    std::optional<WorkFlowType> workFlowType_, int depth_)
    : FormOnUserInputAPIService(
          userInputRequest(
              userInputPath(component_.get(), form_, executingFieldName, subFormFieldName, isFormula),
              [&] {
                // The lambda runs at once, inside the argument list, so its reference captures
                // still see unmoved arguments. Appending the access parameters to the row's keeps
                // the row first in the query; if the row was not found, the query holds the access
                // parameters alone.
                Parameters parameters = rowParameters(form_, subFormFieldName, entryId);
                parameters.appendParameters(detail::scriptAccessParameters(formAccessType, recordLinkID_,
                                                                           reportLinkName_, lookupAssistant_, true));
                return parameters;
              }(),
              recordLinkID_, form_, component_.get()),
          std::move(form_), std::move(component_),
          FieldAccessPath::subFormField(subFormFieldName, entryId, executingFieldName),
          runType(isFormula, workFlowType_), std::move(recordLinkID_), std::move(reportLinkName_),
          std::move(lookupAssistant_), std::move(delegate), std::move(tagId_), depth_) {}

Promise<WorkFlowChangeSet> FormOnUserInputAPIService::executeChain() const {
  // Sending comes first, so the started call below is posted for a request already handed over. A
  // request that fails, for instance through a failed path, still gets both a started and a
  // finished call.
  const Promise<Data> reply = detail::sendScriptRequest(customUrlRequest);

  // Local copies are captured instead of `this`, because the callbacks run later and the service
  // may be gone by then: the wrapper calls this method on a temporary.
  const FieldAccessPath path = fieldAccessPath;
  const std::optional<std::string> tag = tagId;
  const std::weak_ptr<FormOnUserInputResponseProtocol> screen = interactorDelegate;
  detail::postToFormDelegate(screen, [path, tag](FormOnUserInputResponseProtocol& host) {
    host.sorlaStarted(path, tag);
  });

  // The finished call is posted before the run's promise settles, so whatever waits for the run
  // (the wrapper's chain-complete call) reaches the screen after it.
  return FormWorkFlowAdapter::executeSorlaWorkFlowChain(reply, form, workFlowType, recordLinkID, reportLinkName,
                                                        lookupAssistant, component, screen, path, depth)
      .map(Promises::defaultQueue(),
           [screen, path, tag](const WorkFlowChangeSet& changeSet) {
             detail::postToFormDelegate(screen, [path, tag](FormOnUserInputResponseProtocol& host) {
               host.sorlaFinished(path, tag, std::nullopt);
             });
             // The change set passes through untouched; this step exists only to post the finished
             // call on success.
             return changeSet;
           })
      .recover(Promises::defaultQueue(), [screen, path, tag](const Error& error) {
        // A rejected chain skips the step above and lands here, so a run posts one finished call,
        // with or without an error.
        detail::postToFormDelegate(screen, [path, tag, error](FormOnUserInputResponseProtocol& host) {
          host.sorlaFinished(path, tag, error);
        });
        // Rejecting again with the same error keeps the run failed for whoever waits on it;
        // returning a value here would turn the failure into a success.
        return Promise<WorkFlowChangeSet>::rejected(error);
      });
}

}  // namespace omcore
