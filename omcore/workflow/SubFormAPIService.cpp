/*
 * Builds and sends the script request for a subform row that was added or is about to be deleted.
 * Each public constructor runs a prepare function, which works out the query, path and body and
 * returns the request together with the form to keep; the private constructor stores both. execute
 * then sends the stored request and passes the reply and the stored form to the workflow adapter.
 * The query is filled in a fixed order: access type, row number and sequence id, then report.
 */
#include "omcore/workflow/SubFormAPIService.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdint>
#include <utility>

#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "omcore/workflow/FormWorkFlowAdapter.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/internal/ScriptRequests.h"

namespace omcore {
namespace {

void setRowAccessType(Parameters& parameters, const Form& form,
                      const std::optional<LookUpAPIConfiguration>& lookupAssistant) {
  // For a lookup form the context's items go in ahead of the access type; without a context the
  // early return leaves out both. Other form types ignore lookupAssistant.
  if (form.formType == FormAccessType::lookupForm) {
    if (!lookupAssistant) return;
    parameters.appendParameters(LookupParameterBuilder::getParameters(*lookupAssistant, true));
  }
  parameters.set(std::string(FormAPIParameterKeys::formAccessType), std::to_string(rawValue(form.formType)));
}

void setRowReport(Parameters& parameters, FormAccessType type, const std::optional<std::string>& recordLinkId,
                  const std::optional<std::string>& reportLinkName) {
  // An edit form with a report but no record adds neither parameter, and form types not named
  // below add nothing even when a report is given.
  if (!reportLinkName) return;
  if (type == FormAccessType::viewAddForm || type == FormAccessType::bulkEditForm) {
    parameters.set(std::string(FormAPIParameterKeys::viewLinkName), *reportLinkName);
  } else if (type == FormAccessType::editForm && recordLinkId) {
    parameters.set(std::string(FormAPIParameterKeys::viewLinkName), *reportLinkName);
    parameters.set(std::string(FormAPIParameterKeys::ID), *recordLinkId);
  }
}

// The subform the form's index names, with its position among the fields.
std::optional<FieldAndIndex> rowSubForm(const Form& form, const std::string& subFormLinkName) {
  auto found = form.getFieldAndIndex(FieldAccessPath::field(subFormLinkName));
  // A field of that name with another type counts as not found, so callers can dereference the
  // SubFormField cast of a result without checking it again.
  if (!found || found->field.typeCast<SubFormField>() == nullptr) return std::nullopt;
  return found;
}

// A refusal is stored as a failed path inside the request, so construction still completes and the
// error comes out when the request is run.
Request::Path rowPath(const Form& form, const std::string& subFormLinkName, std::string_view action, bool refused) {
  if (refused) return Result<EncodedPath>::failure(Error(RequestError::invalidRequest));
  return URLPathConstants::formFieldEndpoint(form.workSpaceName, form.appLinkName, form.linkName(), subFormLinkName,
                                           std::nullopt, action);
}

Request rowRequest(Request::Path path, Parameters parameters, JSON body, const Form& form) {
  return Request(Request::WithPathAndBody{
      .path = std::move(path),
      .parameters = std::move(parameters),
      .bodyParams = HTTPBody::dictionary(std::move(body)),
      .httpMethod = HTTPMethod::post,
      .environmentInfo = form.environmentInfo(),
  });
}

// Expects a form that already contains the new row. If the form has no such subform, the row
// parameters are left out but the request is still built.
SubFormAPIService::Prepared prepareAddRow(Form form, const std::string& subFormLinkName,
                                         const std::optional<std::string>& recordLinkId,
                                         const std::optional<std::string>& reportLinkName,
                                         const std::optional<LookUpAPIConfiguration>& lookupAssistant) {
  Parameters parameters;
  setRowAccessType(parameters, form, lookupAssistant);
  if (const auto found = rowSubForm(form, subFormLinkName)) {
    // The count includes the new row, so it is also that row's 1-based number: with three rows
    // after the add, rowNumber is 3 and the sequence id is t::row_3.
    const std::string count = std::to_string(found->field.typeCast<SubFormField>()->getEntriesCount());
    parameters.set(std::string(FormAPIParameterKeys::rowNumber), count);
    parameters.set(std::string(FormAPIParameterKeys::rowseqid), "t::row_" + count);
  }
  setRowReport(parameters, form.formType, recordLinkId, reportLinkName);
  // Built before form is moved into the result, because the path, body and environment are all
  // read from it.
  Request request = rowRequest(rowPath(form, subFormLinkName, APIPathKeys::addrow, false), std::move(parameters),
                               detail::scriptBody(recordLinkId, form), form);
  return {std::move(request), std::move(form)};
}

SubFormAPIService::Prepared prepareDeleteRow(Form form, const std::string& subFormLinkName, std::int64_t rowNumber,
                                            const std::optional<std::string>& recordLinkId,
                                            const std::optional<std::string>& reportLinkName,
                                            const std::optional<LookUpAPIConfiguration>& lookupAssistant) {
  // The body is the form as the host gave it: the row still carries its own type.
  JSON body = detail::scriptBody(recordLinkId, form);
  Parameters parameters;
  setRowAccessType(parameters, form, lookupAssistant);
  // INT64_MAX is refused along with negative numbers because the + 1 on the next line would
  // overflow.
  const bool refused = rowNumber < 0 || rowNumber == INT64_MAX;
  // The host counts rows from 0 and the request from 1, so rowNumber 2 is sent as 3. A refused
  // call gets 0 as a filler, since its path is already a failure.
  const std::string number = refused ? "0" : std::to_string(rowNumber + 1);
  // Stays in use when the subform or the row is not found, or when the row's type is not update.
  std::string sequenceId = "t::row_" + number;
  if (const auto found = rowSubForm(form, subFormLinkName); found && !refused) {
    // Works on a copy of the subform: the row is taken out, changed, written back with
    // updateEntry, and the subform is then set at its old index. Without the last two steps the
    // kept form would not show the change.
    SubFormField subForm = *found->field.typeCast<SubFormField>();
    if (auto row = subForm.getEntry(rowNumber)) {
      // The type has to be tested before the next line overwrites it with delete_, or no row would
      // get its entry id. With entry id 77 and rowNumber 2 the sequence id becomes 77_3.
      if (row->entryType == SubFormEntryType::update) sequenceId = row->entryId + "_" + number;
      row->entryType = SubFormEntryType::delete_;
      subForm.updateEntry(std::move(*row));
      form.setField(Field(std::move(subForm)), found->index);
    }
  }
  parameters.set(std::string(FormAPIParameterKeys::rowNumber), number);
  parameters.set(std::string(FormAPIParameterKeys::rowseqid), sequenceId);
  setRowReport(parameters, form.formType, recordLinkId, reportLinkName);
  // Uses the body taken before the row was marked, while form, by now holding the marked row,
  // supplies only the names and the environment.
  Request request = rowRequest(rowPath(form, subFormLinkName, APIPathKeys::deleterow, refused),
                               std::move(parameters), std::move(body), form);
  return {std::move(request), std::move(form)};
}

}  // namespace

SubFormAPIService::SubFormAPIService(Prepared prepared, std::optional<std::string> recordLinkId_,
                                     std::optional<std::string> reportLinkName_,
                                     std::optional<LookUpAPIConfiguration> lookupAssistant_,
                                     WorkFlowType workFlowType_,
                                     std::weak_ptr<FormOnUserInputResponseProtocol> delegate_)
    : customUrlRequest(std::move(prepared.request)),
      form(std::move(prepared.form)),
      recordLinkId(std::move(recordLinkId_)),
      reportLinkName(std::move(reportLinkName_)),
      lookupAssistant(std::move(lookupAssistant_)),
      workFlowType(workFlowType_),
      delegate(std::move(delegate_)) {}

// The record, report and lookup arguments are copied, not moved, into the private constructor: the
// prepare call in the same argument list reads them too, and the order in which arguments are
// evaluated is not fixed.
SubFormAPIService::SubFormAPIService(Form onAdd, const std::string& subFormLinkName,
                                     std::optional<std::string> recordLinkId_,
                                     std::optional<std::string> reportLinkName_,
                                     std::optional<LookUpAPIConfiguration> lookupAssistant_,
                                     std::weak_ptr<FormOnUserInputResponseProtocol> delegate_)
    : SubFormAPIService(prepareAddRow(std::move(onAdd), subFormLinkName, recordLinkId_, reportLinkName_,
                                      lookupAssistant_),
                        recordLinkId_, reportLinkName_, lookupAssistant_, WorkFlowType::onAddRow,
                        std::move(delegate_)) {}

// Chosen over the add constructor by the extra rowNumber, which is 0-based. The optional arguments
// are copied for the same reason as there.
SubFormAPIService::SubFormAPIService(Form onDelete, const std::string& subFormLinkName, std::int64_t rowNumber,
                                     std::optional<std::string> recordLinkId_,
                                     std::optional<std::string> reportLinkName_,
                                     std::optional<LookUpAPIConfiguration> lookupAssistant_,
                                     std::weak_ptr<FormOnUserInputResponseProtocol> delegate_)
    : SubFormAPIService(prepareDeleteRow(std::move(onDelete), subFormLinkName, rowNumber, recordLinkId_,
                                         reportLinkName_, lookupAssistant_),
                        recordLinkId_, reportLinkName_, lookupAssistant_, WorkFlowType::onDeleteRow,
                        std::move(delegate_)) {}

// Every call sends the stored request again. After a delete was prepared, form is the copy with
// the row marked deleted, so the reply's tasks work on that state and not on the one in the body.
// The delegate is held weakly, so the service does not keep it alive.
Promise<WorkFlowChangeSet> SubFormAPIService::execute() const {
  return FormWorkFlowAdapter::executeSorlaWorkFlowChain(
      detail::sendScriptRequest(customUrlRequest), form, workFlowType, recordLinkId, reportLinkName, lookupAssistant,
      std::make_shared<FormComponent>(form), delegate,
      FieldAccessPath::field(std::string(FormWorkFlowController::kSubFormRowActionOrigin)));
}

}  // namespace omcore
