/*
 * Maps each host call of the form facade onto one service object or one local operation. Most
 * methods build a service from their arguments and move it with the completion into loadAPI; field
 * rules and searches of lookup data on the device skip loadAPI and end in detail::deliverOutcome.
 * Input scripts, formulas, Quva runs and the dynamic pick list take no completion and hand on a
 * delegate instead. Overloads differ mainly in context, that is report, record, lookup or tag.
 * Shared helpers take the full context, and overloads fill the parts they lack with nullopt or
 * empty text.
 */
#include "omcore/facade/OMFormAPIService.h"

#include <utility>

#include "omcore/ai/QuvaUtils.h"
#include "omcore/core/APIRunner.h"
#include "omcore/formservices/AddFormMetaAPIService.h"
#include "omcore/formservices/BulkEditFormMetaAPIService.h"
#include "omcore/formservices/EditFormMetaAPIService.h"
#include "omcore/formservices/FormSubmitV2APIService.h"
#include "omcore/formservices/ViewAddFormMetaAPIService.h"
#include "omcore/form/model/DynamicLookupTableName.h"
#include "omcore/snapshot/DraftAPIServices.h"
#include "omcore/lookup/AdvancedLookupLocalSearch.h"
#include "omcore/lookup/CRMChoicesAPIService.h"
#include "omcore/lookup/ChoicesV2APIService.h"
#include "omcore/lookup/DynamicPickListService.h"
#include "omcore/lookup/LookUpDisplayFieldAPIService.h"
#include "omcore/lookup/LookupAPIServiceV2.h"
#include "omcore/media/ARFormAssetServices.h"
#include "omcore/media/MediaDownloadAPIServiceV2.h"
#include "omcore/media/MediaUploadAPIServiceV2.h"
#include "omcore/offline/FormOfflineAPIService.h"
#include "omcore/workflow/ButtonOnClickV2APIService.h"
#include "omcore/workflow/FormOnLoadAPIService.h"
#include "omcore/workflow/FormOnUserInputAPIServiceWrapper.h"
#include "omcore/workflow/SubFormAPIService.h"
#include "omcore/reference/FormMapsAPIService.h"
#include "omcore/reference/FormMapsFindLocationAPIService.h"
#include "omcore/reference/FormMapsSearchAPIService.h"
#include "omcore/rules/RulesExecutor.h"
#include "omcore/storage/AdvancedLookupTables.h"
#include "omcore/storage/DBManager.h"

namespace omcore {

namespace {

/// Runs a maps service, or, when its request could not be built (the service never throws and
/// keeps the reason instead), answers that reason at once, nothing sent.
template <class Service>
void runMapsService(Service service, ResultCompletion<typename Service::ResultType> completionHandler) {
  // The reason is read while the service is still whole; the move into loadAPI below would leave
  // nothing dependable to ask.
  if (const auto& problem = service.customUrlRequest.buildError()) {
    detail::deliverResult(completionHandler, Result<typename Service::ResultType>::failure(*problem));
    return;
  }
  // Reached only when the request could be built. Service and completion are both moved, so
  // neither may be used after this line.
  loadAPI(std::move(service), std::move(completionHandler));
}

/// One upload of a field's file with the runner, in the form's own access type.
void runMediaUpload(const Form& form, const FieldAccessPath& path, const Data& bytes, const std::string& fileName,
                    std::optional<JSONDictionary> annotation, std::optional<std::string> viewLinkName,
                    std::optional<std::string> recordId, const std::optional<LookUpAPIConfiguration>& lookup,
                    const std::shared_ptr<FormUploadResponseProtocol>& delegate,
                    ResultCompletion<FileUploadResponse> completionHandler) {
  // The component and the access type both come from the form, so an overload cannot pair a form
  // with a foreign mode. The optional parts stay empty unless the calling overload has them, and
  // this order, with annotation, report, record, lookup and delegate last, is the one that the
  // upload overloads below have to follow.
  loadAPI(MediaUploadAPIServiceV2(form.component(), form.formType, path, bytes, fileName, std::move(annotation),
                                  std::move(viewLinkName), std::move(recordId), lookup, delegate),
          std::move(completionHandler));
}

/// The annotated-image download as the runner runs a service.
struct AnnotatedImageDownload {
  using ResultType = AnnotatedResponse;
  // Held by value, so the adapter owns all that the download needs once it has been moved into the
  // runner.
  MediaDownloadAPIServiceV2 service;
  // download() runs the same service class for plain bytes. This execute() redirects to the
  // annotation variant, which changes the result type without a second service class.
  Promise<AnnotatedResponse> execute() const { return service.executeAnnotation(); }
};

}  // namespace

// Copies the form info into a shared_ptr, so the service does not depend on the caller's object
// once this call has returned. The two flags match those of the overload with a delegate, so the
// two calls differ in the delegate alone.
void OMFormAPIService::fetch(const FormInfo& for_, ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(AddFormMetaAPIService(std::make_shared<FormInfo>(for_), true, false), std::move(completionHandler));
}

// Same service and flags as the overload without a delegate. The completion still receives the
// change set; the delegate is an extra receiver handed to the service.
void OMFormAPIService::fetch(const FormInfo& for_, std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                             ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(AddFormMetaAPIService(std::make_shared<FormInfo>(for_), true, false, delegate), std::move(completionHandler));
}

// The service takes the form info first and the report second, the reverse of this signature. The
// report link name is what leads to this service instead of AddFormMetaAPIService.
void OMFormAPIService::fetch(const std::string& forReportLinkName, const FormInfo& formInfo,
                             ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(ViewAddFormMetaAPIService(std::make_shared<FormInfo>(formInfo), forReportLinkName, true),
          std::move(completionHandler));
}

// Delegate variant of the report overload. Keep its other arguments equal to those above, or a
// form would load differently depending on whether a delegate is given.
void OMFormAPIService::fetch(const std::string& forReportLinkName, const FormInfo& formInfo,
                             std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                             ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(ViewAddFormMetaAPIService(std::make_shared<FormInfo>(formInfo), forReportLinkName, true, delegate),
          std::move(completionHandler));
}

// The first string is the record and the second the report, while the service expects the report
// before the record. Both are strings, so a swap would compile without a warning. The access type
// is fixed to editForm, because a record id means that an existing record is opened.
void OMFormAPIService::fetch(const std::string& forRecordID, const std::string& reportLinkName,
                             const FormInfo& formInfo, ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(EditFormMetaAPIService(std::make_shared<FormInfo>(formInfo), FormAccessType::editForm, reportLinkName,
                                 forRecordID, true),
          std::move(completionHandler));
}

// Delegate variant of the record overload, with the same change of order between record and
// report.
void OMFormAPIService::fetch(const std::string& forRecordID, const std::string& reportLinkName,
                             const FormInfo& formInfo, std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                             ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(EditFormMetaAPIService(std::make_shared<FormInfo>(formInfo), FormAccessType::editForm, reportLinkName,
                                 forRecordID, true, delegate),
          std::move(completionHandler));
}

// Chosen by the argument's type: a lookup configuration alone describes the form to load, so no
// form info, report or record is needed.
void OMFormAPIService::fetch(const LookUpAPIConfiguration& for_, ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(LookupAPIServiceV2(for_), std::move(completionHandler));
}

// The delegate is the only addition to the lookup overload above. It is passed to the service's
// constructor and not to loadAPI.
void OMFormAPIService::fetch(const LookUpAPIConfiguration& for_,
                             std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                             ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(LookupAPIServiceV2(for_, delegate), std::move(completionHandler));
}

// Gives a Form rather than a change set, unlike the other form loads. The report info is copied
// into a shared_ptr, so the request owns what it reads.
void OMFormAPIService::fetch(const ReportInfo& forBulkEditingRecordsIn, const std::string& formLinkName,
                             ResultCompletion<Form> completionHandler) {
  loadAPI(BulkEditFormMetaAPIService(std::make_shared<ReportInfo>(forBulkEditingRecordsIn), formLinkName),
          std::move(completionHandler));
}

// Forwards to the overload above and leaves the delegate unused, so a caller gets its answer
// through the completion and should expect no calls on the delegate.
void OMFormAPIService::fetch(const ReportInfo& forBulkEditingRecordsIn,
                             const std::shared_ptr<FormOnUserInputResponseProtocol>& /*delegate*/,
                             const std::string& formLinkName, ResultCompletion<Form> completionHandler) {
  fetch(forBulkEditingRecordsIn, formLinkName, std::move(completionHandler));
}

// Runs the load script for a form without a record: liveForm as the access type, and empty texts
// for record and report. The component is built from the same form, so both describe one state of
// it.
void OMFormAPIService::executeOnLoad(const Form& for_, ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(FormOnLoadAPIService(for_, std::make_shared<FormComponent>(for_), FormAccessType::liveForm, "", "",
                               std::nullopt),
          std::move(completionHandler));
}

// Record first, then report, both in the signature and in the service, unlike the fetch overload
// for records. With editForm as the access type, both texts are expected to name something.
void OMFormAPIService::executeOnLoad(const std::string& forRecordID, const std::string& reportLinkName,
                                     const Form& form, ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(FormOnLoadAPIService(form, std::make_shared<FormComponent>(form), FormAccessType::editForm, forRecordID,
                               reportLinkName, std::nullopt),
          std::move(completionHandler));
}

// Starts no service through loadAPI: the rules executor works on the form passed in, and its
// outcome goes directly to the completion.
void OMFormAPIService::executeFieldAction(const std::string& forFieldLinkName, const Form& form,
                                          ResultCompletion<WorkFlowChangeSet> completionHandler) {
  detail::deliverOutcome(RulesExecutor::executeRules(forFieldLinkName, form), std::move(completionHandler));
}

// --- Script runs while the user edits ------------------------------------------------------------

namespace {

using ScriptContext = FormOnUserInputAPIServiceWrapper::Context;

// The one way into the input wrapper for both script runs and formulas. The isFormula flag is all
// that separates the two families, and since there is no completion, the delegate is the way back
// for results.
void startUserInput(const FieldAccessPath& path, const Form& form, bool isFormula, ScriptContext context,
                    const std::shared_ptr<FormOnUserInputResponseProtocol>& delegate) {
  FormOnUserInputAPIServiceWrapper::start(path, form, isFormula, context, delegate);
}

// Fills the context in the order record, report, lookup, tag. The two leading strings have the
// same type, so a caller that swaps them gets no compile error, only a script run with the wrong
// context.
ScriptContext scriptContext(std::string recordLinkID, std::string reportLinkName,
                            std::optional<LookUpAPIConfiguration> lookupAssistant, std::optional<std::string> tagId) {
  return ScriptContext{std::move(recordLinkID), std::move(reportLinkName), std::move(lookupAssistant), std::move(tagId)};
}

// Common end of the add-row and delete-row overloads. Which of the two scripts runs was settled
// earlier by the SubFormAPIService constructor that the caller chose.
void runRowScript(SubFormAPIService service, ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(std::move(service), std::move(completionHandler));
}

}  // namespace

// Run without any further context. Record and report are given as empty texts, while lookup and
// tag are nullopt, because scriptContext takes the first two as plain strings and the last two as
// optionals.
void OMFormAPIService::executeOnUserInput(const FieldAccessPath& for_,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form) {
  startUserInput(for_, form, false, scriptContext("", "", std::nullopt, std::nullopt), withDelegate);
}

// Adds only the tag. Passing an empty tag is not the same call as the overload without one: the
// context then holds an empty text instead of nullopt.
void OMFormAPIService::executeOnUserInput(const FieldAccessPath& for_,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form, const std::string& tagId) {
  startUserInput(for_, form, false, scriptContext("", "", std::nullopt, tagId), withDelegate);
}

// Here the first string is the report, so it goes into the second place of the context and the
// record stays empty.
void OMFormAPIService::executeOnUserInput(const std::string& forReportLinkName, const FieldAccessPath& and_,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form) {
  startUserInput(and_, form, false, scriptContext("", forReportLinkName, std::nullopt, std::nullopt), withDelegate);
}

// Report and tag together, with no record. The two strings stand at opposite ends of the parameter
// list, which keeps them apart for the caller, but both convert freely if mixed up.
void OMFormAPIService::executeOnUserInput(const std::string& forReportLinkName, const FieldAccessPath& and_,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form, const std::string& tagId) {
  startUserInput(and_, form, false, scriptContext("", forReportLinkName, std::nullopt, tagId), withDelegate);
}

// With a record the report has to be given as well; there is no overload that takes a record
// alone. The order record, report equals that of scriptContext.
void OMFormAPIService::executeOnUserInput(const std::string& forRecordID, const std::string& reportLinkName,
                                          const FieldAccessPath& and_,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form) {
  startUserInput(and_, form, false, scriptContext(forRecordID, reportLinkName, std::nullopt, std::nullopt),
                 withDelegate);
}

// The fullest context without a lookup: record, report and tag are all set.
void OMFormAPIService::executeOnUserInput(const std::string& forRecordID, const std::string& reportLinkName,
                                          const FieldAccessPath& and_,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form, const std::string& tagId) {
  startUserInput(and_, form, false, scriptContext(forRecordID, reportLinkName, std::nullopt, tagId), withDelegate);
}

// A lookup configuration takes the place of report and record, which stay empty. None of these
// overloads combines a lookup with them.
void OMFormAPIService::executeOnUserInput(const FieldAccessPath& for_,
                                          const LookUpAPIConfiguration& lookupConfiguration,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form) {
  startUserInput(for_, form, false, scriptContext("", "", lookupConfiguration, std::nullopt), withDelegate);
}

// Lookup and tag together; like the overload above, this leaves report and record empty.
void OMFormAPIService::executeOnUserInput(const FieldAccessPath& for_,
                                          const LookUpAPIConfiguration& lookupConfiguration,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                          const Form& form, const std::string& tagId) {
  startUserInput(for_, form, false, scriptContext("", "", lookupConfiguration, tagId), withDelegate);
}

// The formula counterpart of the plain input run: the context is the same and only the flag is
// true. The formula overloads take no tag, so that part of the context is nullopt in all four.
void OMFormAPIService::executeFormula(const FieldAccessPath& for_,
                                      std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                      const Form& form) {
  startUserInput(for_, form, true, scriptContext("", "", std::nullopt, std::nullopt), withDelegate);
}

// Formula on a form opened from a report. The single string goes to the report's place, and the
// record's place stays empty.
void OMFormAPIService::executeFormula(const std::string& forReportLinkName, const FieldAccessPath& and_,
                                      std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                      const Form& form) {
  startUserInput(and_, form, true, scriptContext("", forReportLinkName, std::nullopt, std::nullopt), withDelegate);
}

// Formula on a form opened for a record; both names are passed in the order in which the context
// holds them.
void OMFormAPIService::executeFormula(const std::string& forRecordID, const std::string& reportLinkName,
                                      const FieldAccessPath& and_,
                                      std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                      const Form& form) {
  startUserInput(and_, form, true, scriptContext(forRecordID, reportLinkName, std::nullopt, std::nullopt),
                 withDelegate);
}

// Formula on a form opened from a lookup field. The configuration alone carries the origin, as it
// does in the input overloads.
void OMFormAPIService::executeFormula(const FieldAccessPath& for_, const LookUpAPIConfiguration& lookupAssistant,
                                      std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate,
                                      const Form& form) {
  startUserInput(for_, form, true, scriptContext("", "", lookupAssistant, std::nullopt), withDelegate);
}

// The field is dereferenced at once for its link name, so it has to refer to a field. The three
// empty arguments are record, report and lookup, in that order, and the delegate comes last.
void OMFormAPIService::executeOnAddRow(const Field& forSubFormField, const Form& form,
                                       std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                       ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(SubFormAPIService(form, forSubFormField->linkName(), std::nullopt, std::nullopt, std::nullopt, delegate),
               std::move(completionHandler));
}

// Fills the third optional, the lookup, and leaves record and report empty. A value put one place
// earlier would be read as the report.
void OMFormAPIService::executeOnAddRow(const Field& forSubFormField, const Form& form,
                                       const LookUpAPIConfiguration& lookupAssistant,
                                       std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                       ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(
      SubFormAPIService(form, forSubFormField->linkName(), std::nullopt, std::nullopt, lookupAssistant, delegate),
      std::move(completionHandler));
}

// Only the report is known, so the record's place in front of it must stay nullopt to keep the
// report in the right position.
void OMFormAPIService::executeOnAddRow(const std::string& forReportLinkName, const Field& forSubFormField,
                                       const Form& form, std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                       ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(
      SubFormAPIService(form, forSubFormField->linkName(), std::nullopt, forReportLinkName, std::nullopt, delegate),
      std::move(completionHandler));
}

// Record and report are adjacent and have one type, both here and in the service; the order is
// record first in both.
void OMFormAPIService::executeOnAddRow(const std::string& withRecordID, const std::string& forReportLinkName,
                                       const Field& forSubFormField, const Form& form,
                                       std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                       ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(
      SubFormAPIService(form, forSubFormField->linkName(), withRecordID, forReportLinkName, std::nullopt, delegate),
      std::move(completionHandler));
}

// The row number after the field's link name selects the constructor for deleted rows; without it
// the same service would run the add-row script. The number is passed on unchanged, so the caller
// has to use the service's own way of counting rows.
void OMFormAPIService::executeOnDeleteRow(std::int64_t forRowNumber, const Field& inSubFormField, const Form& form,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                          ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(SubFormAPIService(form, inSubFormField->linkName(), forRowNumber, std::nullopt, std::nullopt,
                                 std::nullopt, delegate),
               std::move(completionHandler));
}

// As in the add-row overload, the lookup stands last among the optionals, behind an empty record
// and an empty report.
void OMFormAPIService::executeOnDeleteRow(std::int64_t forRowNumber, const Field& inSubFormField, const Form& form,
                                          const LookUpAPIConfiguration& lookupAssistant,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                          ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(SubFormAPIService(form, inSubFormField->linkName(), forRowNumber, std::nullopt, std::nullopt,
                                 lookupAssistant, delegate),
               std::move(completionHandler));
}

// The report comes first in this signature but goes behind the row number and the empty record in
// the service.
void OMFormAPIService::executeOnDeleteRow(const std::string& forReportLinkName, std::int64_t forRowNumber,
                                          const Field& inSubFormField, const Form& form,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                          ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(SubFormAPIService(form, inSubFormField->linkName(), forRowNumber, std::nullopt, forReportLinkName,
                                 std::nullopt, delegate),
               std::move(completionHandler));
}

// Uses every place except the lookup: row number, record, report, then nullopt. Taking a value out
// without putting nullopt in its place would shift the others.
void OMFormAPIService::executeOnDeleteRow(const std::string& withRecordID, const std::string& forReportLinkName,
                                          std::int64_t forRowNumber, const Field& inSubFormField, const Form& form,
                                          std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                          ResultCompletion<WorkFlowChangeSet> completionHandler) {
  runRowScript(SubFormAPIService(form, inSubFormField->linkName(), forRowNumber, withRecordID, forReportLinkName,
                                 std::nullopt, delegate),
               std::move(completionHandler));
}

// The service wants the form before the button, the reverse of this signature. The form goes along
// because the script runs on its current state, while the button tells which script is meant.
void OMFormAPIService::executeOnClick(const Button& for_, const Form& form,
                                      ResultCompletion<WorkFlowChangeSet> completionHandler) {
  loadAPI(ButtonOnClickV2APIService(form, for_), std::move(completionHandler));
}

// The return value is dropped on purpose, as this method gives nothing back. A host that passes a
// null delegate therefore gets no result from here.
void OMFormAPIService::computeQuva(const Form& for_, const FieldAccessPath& with,
                                   std::shared_ptr<FormOnUserInputResponseProtocol> andDelegate) {
  (void)QuvaUtils::checkQuvaReturnChangeSet(for_, with, andDelegate);
}

// Takes the properties instead of a form, so it serves callers that already hold them. As with
// computeQuva, there is no completion and the delegate is the way back.
void OMFormAPIService::computeQuvaWithOnUserInput(const SorlaProperties& sorlaProperties,
                                                  const FieldAccessPath& fieldAccessPath,
                                                  std::shared_ptr<FormOnUserInputResponseProtocol> delegate) {
  QuvaUtils::executeQuvaWithOnUserInput(sorlaProperties, fieldAccessPath, delegate);
}

// Goes through runMapsService, so a request that cannot be built from these values still reaches
// the completion, as a failure. Latitude comes before longitude; both are doubles, and a swap
// would ask for another place without any error here.
void OMFormAPIService::fetchAddress(double forLatitude, double andLongitude, const std::string& apiKey,
                                    ResultCompletion<AddressMapInfo> completionHandler) {
  runMapsService(FormMapsAPIService(forLatitude, andLongitude, apiKey), std::move(completionHandler));
}

// The opposite direction to the overload above: address parts go in, and a map position can come
// out in the same result type. Unusable parts are answered before anything is sent.
void OMFormAPIService::fetchAddress(const AddressElements& forAddressElements, const std::string& apiKey,
                                    ResultCompletion<AddressMapInfo> completionHandler) {
  runMapsService(FormMapsFindLocationAPIService(forAddressElements, apiKey), std::move(completionHandler));
}

// The service takes the limit first and the search text second, the reverse of this signature.
// Both are strings, so the order has to be checked by hand when this call is changed. Unlike the
// two address lookups, there is no key parameter.
void OMFormAPIService::fetchAddresses(const std::string& forSearchString, const std::string& limit,
                                      const std::optional<std::string>& countryCode,
                                      ResultCompletion<std::vector<AddressMapInfo>> completionHandler) {
  runMapsService(FormMapsSearchAPIService(limit, forSearchString, countryCode), std::move(completionHandler));
}

// --- Server drafts

void OMFormAPIService::fetchSavedDrafts(const Form& for_, ResultCompletion<DraftPreview> completion) {
  // The form identifies whose drafts are meant. The preview's ids are what fetchDraft and
  // deleteDraft expect.
  loadAPI(DraftPreviewAPIService(for_), std::move(completion));
}

void OMFormAPIService::saveInDrafts(const Form& for_, ResultCompletion<SaveDraftResponse> completion) {
  // Sends the form as it stands at the time of the call; later edits need another call.
  loadAPI(SaveFormInDraftAPIService(for_), std::move(completion));
}

// The id is the first parameter here but the second in the service. The result is a change set
// like that of the form loads, so a host can apply a draft in the same way as a freshly loaded
// form.
void OMFormAPIService::fetchDraft(std::int64_t withID, const Form& for_,
                                  ResultCompletion<WorkFlowChangeSet> completion) {
  loadAPI(FetchSavedDraftAPIService(for_, withID), std::move(completion));
}

// Needs the form besides the id, as fetchDraft does: the id alone is not all that the service asks
// for.
void OMFormAPIService::deleteDraft(std::int64_t withID, const Form& for_,
                                   ResultCompletion<SingleDraftDeletionResponse> completion) {
  loadAPI(DeleteSingleDraftAPIService(for_, withID), std::move(completion));
}

// --- Submitting and updating records

void OMFormAPIService::submit(const Form& form, ResultCompletion<SubmitResponse> completionHandler) {
  // The constructor's arguments choose the kind of submission. With the form alone, the record is
  // added without a report or a lookup behind it.
  loadAPI(FormSubmitV2APIService(form), std::move(completionHandler));
}

// One string after the form means the report. Two strings would select the update of an existing
// record, as in updateRecord.
void OMFormAPIService::submit(const std::string& forReportLinkName, const Form& form,
                              ResultCompletion<SubmitResponse> completionHandler) {
  loadAPI(FormSubmitV2APIService(form, forReportLinkName), std::move(completionHandler));
}

// The lookup configuration's type selects this variant; the form moves to the front for the
// service.
void OMFormAPIService::submit(const LookUpAPIConfiguration& for_, const Form& form,
                              ResultCompletion<SubmitResponse> completionHandler) {
  loadAPI(FormSubmitV2APIService(form, for_), std::move(completionHandler));
}

// The order form, record, report counts: the one-string constructor used by submit reads its
// string as the report, while here the first string is the record.
void OMFormAPIService::updateRecord(const std::string& withRecordID, const std::string& inReportLinkName,
                                    const Form& form, ResultCompletion<SubmitResponse> completionHandler) {
  loadAPI(FormSubmitV2APIService(form, withRecordID, inReportLinkName), std::move(completionHandler));
}

// A vector in the record's place turns the update into one for several records, all given the
// values of the same form. An empty vector is passed on as it is; nothing here checks for it.
void OMFormAPIService::updateRecords(const std::vector<std::string>& withRecordIDs,
                                     const std::string& inReportLinkName, const Form& form,
                                     ResultCompletion<SubmitResponse> completionHandler) {
  loadAPI(FormSubmitV2APIService(form, withRecordIDs, inReportLinkName), std::move(completionHandler));
}

// The field's link name is the first parameter here and the last one for the service. With three
// strings in a row, this overload of updateRecord is the easiest to call with the wrong order, and
// the compiler will not notice.
void OMFormAPIService::updateRecord(const std::string& withFieldLinkName, const std::string& forRecordID,
                                    const std::string& inReportLinkName, const Form& form,
                                    ResultCompletion<SubmitResponse> completionHandler) {
  loadAPI(FormSubmitV2APIService(form, forRecordID, inReportLinkName, withFieldLinkName),
          std::move(completionHandler));
}

// Prepares a component for offline use. The steps are an own copy, the question of what kind of
// component it is, and then the service run, so that no later work needs the caller's reference.
void OMFormAPIService::fetch(const ComponentProtocol& forOffline, const std::optional<std::string>& uiDetails,
                             std::shared_ptr<OfflineFormServiceProtocol> delegate,
                             ResultCompletion<std::shared_ptr<OfflineFormService>> completionHandler) {
  std::shared_ptr<const ComponentProtocol> component;
  try {
    // The caller's component is only a reference for the length of this call, while the service
    // runs on afterwards, so it gets a shared copy. Making that copy can fail with an Error.
    component = FormOfflineAPIService::copyOf(forOffline);
  } catch (const Error& error) {
    // The failure travels by the completion, like every other outcome of this method, so the host
    // needs no try block around the call. The return keeps the service from starting without a
    // component.
    detail::deliverOutcome(Promise<std::shared_ptr<OfflineFormService>>::rejected(error), std::move(completionHandler));
    return;
  }
  // The pointer form of dynamic_cast gives nullptr instead of throwing when the object is of
  // another kind. It asks the caller's object, which is still valid at this point.
  const bool isComponent = dynamic_cast<const Component*>(&forOffline) != nullptr;
  // The copied component and the delegate are moved, as neither is used again here; isComponent
  // was worked out earlier and does not depend on them.
  loadAPI(FormOfflineAPIService(std::move(component), isComponent, uiDetails, std::move(delegate)),
          std::move(completionHandler));
}

// Starts the clean-up and returns. discardResult drops the outcome, so the host learns neither
// when the tables are gone nor whether dropping them failed.
void OMFormAPIService::deleteAdvancedLookupLocalSearchDanglingTables() {
  dropAdvancedLookupTables(*DBManager::shared()).discardResult();
}

// --- Choices, lookups and CRM fields -----------------------------------------------------------

namespace {

using ChoicesCompletion = ResultCompletion<std::vector<Choice>>;
using DisplayFieldsCompletion = ResultCompletion<std::vector<AdvancedLookupDisplayField>>;

// Every plain page: the form as component and as the form, its own mode.
void runChoices(const std::optional<std::string>& recordId, const std::optional<std::string>& reportLinkName,
                const std::string& search, const FieldAccessPath& field, const Form& form, std::int64_t fromIndex,
                const std::optional<LookUpAPIConfiguration>& assistant, ChoicesCompletion completionHandler) {
  // The form is passed twice: wrapped as a component, which names it, and as itself, for the
  // values it holds. Its formType supplies the mode, so the page is read in the same mode as the
  // form. The search text comes after the index here but before the field in this helper's own
  // list.
  loadAPI(ChoicesV2APIService(recordId, reportLinkName, FormComponent(form), fromIndex, search, form.formType, field,
                              form, assistant),
          std::move(completionHandler));
}

void runIntegrationChoices(const std::optional<std::string>& recordId,
                           const std::optional<std::string>& reportLinkName,
                           const std::vector<IntegrationSearchCriteria>& criteria, const FieldAccessPath& field,
                           const Form& form, std::int64_t fromIndex, ChoicesCompletion completionHandler) {
  // Takes criteria in place of a search text, and neither the form's own values nor a lookup. This
  // is why no integration overload below accepts a lookup configuration: it would have nowhere to
  // go.
  loadAPI(ChoicesV2APIService::integration(recordId, reportLinkName, FormComponent(form), fromIndex, form.formType,
                                           field, criteria),
          std::move(completionHandler));
}

void runDisplayFields(const std::optional<std::string>& recordId, const std::optional<std::string>& reportLinkName,
                      const FieldAccessPath& field, const Form& form,
                      const std::optional<LookUpAPIConfiguration>& assistant,
                      DisplayFieldsCompletion completionHandler) {
  // Asks for the fields that an advanced lookup shows, not for its rows, so there is no index and
  // no search. Record, report and lookup follow the same convention as in runChoices.
  loadAPI(LookUpDisplayFieldAPIService(recordId, reportLinkName, FormComponent(form), form.formType, field, assistant),
          std::move(completionHandler));
}

void runAdvancedSearch(const std::optional<std::string>& recordId, const std::optional<std::string>& reportLinkName,
                       const std::vector<IntegrationSearchCriteria>& criteria,
                       const std::vector<AdvancedLookupDisplayField>& displayCriteria, const FieldAccessPath& field,
                       const Form& form, std::int64_t fromIndex,
                       const std::optional<LookUpAPIConfiguration>& assistant, ChoicesCompletion completionHandler) {
  // Differs from runChoices by two lists, what to search for and what to display. The two have
  // different element types, so swapping them does not compile, whereas record and report can
  // still be swapped.
  loadAPI(ChoicesV2APIService::advancedSearch(recordId, reportLinkName, FormComponent(form), fromIndex, criteria,
                                              displayCriteria, form.formType, field, form, assistant),
          std::move(completionHandler));
}

}  // namespace

// First or next page without a search: an empty text stands for no filter. The caller raises
// fromIndex itself to go on; no position is remembered between calls.
void OMFormAPIService::fetchChoices(const FieldAccessPath& of, const Form& in, std::int64_t fromIndex,
                                    ChoicesCompletion completionHandler) {
  runChoices(std::nullopt, std::nullopt, "", of, in, fromIndex, std::nullopt, std::move(completionHandler));
}

// A separate name, not an overload of fetchChoices, so a string argument is plainly a search text.
// The index counts within the results of this search, so a new text should start again from the
// beginning.
void OMFormAPIService::fetchChoicesForSearchString(const std::string& forSearchString, const FieldAccessPath& of,
                                                   const Form& in, std::int64_t fromIndex,
                                                   ChoicesCompletion completionHandler) {
  runChoices(std::nullopt, std::nullopt, forSearchString, of, in, fromIndex, std::nullopt,
             std::move(completionHandler));
}

// For a form opened from a lookup; the configuration takes the last optional place, and record and
// report remain nullopt.
void OMFormAPIService::fetchChoicesForSearchString(const std::string& forSearchString, const FieldAccessPath& of,
                                                   const Form& in, std::int64_t fromIndex,
                                                   const LookUpAPIConfiguration& lookupAssitant,
                                                   ChoicesCompletion completionHandler) {
  runChoices(std::nullopt, std::nullopt, forSearchString, of, in, fromIndex, lookupAssitant,
             std::move(completionHandler));
}

// Gives the report but no record. The string is the report here, while in
// fetchChoicesForSearchString the first string is the search text.
void OMFormAPIService::fetchChoicesForReportLinkName(const std::string& forReportLinkName, const FieldAccessPath& of,
                                                     const Form& in, std::int64_t fromIndex,
                                                     ChoicesCompletion completionHandler) {
  runChoices(std::nullopt, forReportLinkName, "", of, in, fromIndex, std::nullopt, std::move(completionHandler));
}

// Report first, then search text. An empty search text makes this the same request as the overload
// above, since that one passes an empty text too.
void OMFormAPIService::fetchChoicesForReportLinkName(const std::string& forReportLinkName,
                                                     const std::string& forSearchString, const FieldAccessPath& of,
                                                     const Form& in, std::int64_t fromIndex,
                                                     ChoicesCompletion completionHandler) {
  runChoices(std::nullopt, forReportLinkName, forSearchString, of, in, fromIndex, std::nullopt,
             std::move(completionHandler));
}

// Record and report are both set, so the choices are read for a field of an existing record. The
// search stays empty.
void OMFormAPIService::fetchChoicesWithRecordID(const std::string& withRecordID, const std::string& forReportLinkName,
                                                const FieldAccessPath& of, const Form& in, std::int64_t fromIndex,
                                                ChoicesCompletion completionHandler) {
  runChoices(withRecordID, forReportLinkName, "", of, in, fromIndex, std::nullopt, std::move(completionHandler));
}

// Three strings stand in a row: record, report, search. They reach runChoices in the same order,
// which makes the call easy to compare with the signature.
void OMFormAPIService::fetchChoicesWithRecordID(const std::string& withRecordID, const std::string& forReportLinkName,
                                                const std::string& forSearchString, const FieldAccessPath& of,
                                                const Form& in, std::int64_t fromIndex,
                                                ChoicesCompletion completionHandler) {
  runChoices(withRecordID, forReportLinkName, forSearchString, of, in, fromIndex, std::nullopt,
             std::move(completionHandler));
}

// Integration fields are searched by a list of criteria. An empty list is passed on unchanged and
// takes the place of the empty search text used by fetchChoices.
void OMFormAPIService::fetchChoicesforIntegrationField(const std::vector<IntegrationSearchCriteria>& searchCriteria,
                                                       const FieldAccessPath& of, const Form& in,
                                                       std::int64_t fromIndex, ChoicesCompletion completionHandler) {
  runIntegrationChoices(std::nullopt, std::nullopt, searchCriteria, of, in, fromIndex, std::move(completionHandler));
}

// The report moves behind the empty record on its way to the helper. The index has the same role
// as in the plain pages: the caller keeps track of it.
void OMFormAPIService::fetchChoicesforIntegrationField(const std::string& forReportLinkName,
                                                       const std::vector<IntegrationSearchCriteria>& forSearchCriteria,
                                                       const FieldAccessPath& of, const Form& in,
                                                       std::int64_t fromIndex, ChoicesCompletion completionHandler) {
  runIntegrationChoices(std::nullopt, forReportLinkName, forSearchCriteria, of, in, fromIndex,
                        std::move(completionHandler));
}

// Record before report, here and in the helper. There is no wider variant than this one, as the
// integration request has no lookup part.
void OMFormAPIService::fetchChoicesforIntegrationField(const std::string& withRecordID,
                                                       const std::string& forReportLinkName,
                                                       const std::vector<IntegrationSearchCriteria>& forSearchCriteria,
                                                       const FieldAccessPath& of, const Form& in,
                                                       std::int64_t fromIndex, ChoicesCompletion completionHandler) {
  runIntegrationChoices(withRecordID, forReportLinkName, forSearchCriteria, of, in, fromIndex,
                        std::move(completionHandler));
}

// Without any context beyond the form. The result describes columns, which the caller can hand to
// fetchChoicesForAdvancedSearch as displayCriteria.
void OMFormAPIService::fetchAdvancedLookupDisplayFields(const FieldAccessPath& for_, const Form& in,
                                                        DisplayFieldsCompletion completionHandler) {
  runDisplayFields(std::nullopt, std::nullopt, for_, in, std::nullopt, std::move(completionHandler));
}

// The lookup configuration goes to the last optional place. For one field, pass the same
// configuration here and in the search that follows, so both requests describe the same origin.
void OMFormAPIService::fetchAdvancedLookupDisplayFields(const FieldAccessPath& for_, const Form& in,
                                                        const LookUpAPIConfiguration& lookupAssistant,
                                                        DisplayFieldsCompletion completionHandler) {
  runDisplayFields(std::nullopt, std::nullopt, for_, in, lookupAssistant, std::move(completionHandler));
}

// With record and report. This overload and the next one are told apart only by the number of
// leading strings: two mean record and report, one means the report.
void OMFormAPIService::fetchAdvancedLookupDisplayFields(const std::string& withRecordID,
                                                        const std::string& forReportLinkName,
                                                        const FieldAccessPath& fieldAccessPath, const Form& in,
                                                        DisplayFieldsCompletion completionHandler) {
  runDisplayFields(withRecordID, forReportLinkName, fieldAccessPath, in, std::nullopt, std::move(completionHandler));
}

// A single leading string is the report, so the helper's record place is filled with nullopt in
// front of it.
void OMFormAPIService::fetchAdvancedLookupDisplayFields(const std::string& forReportLinkName,
                                                        const FieldAccessPath& fieldAccessPath, const Form& in,
                                                        DisplayFieldsCompletion completionHandler) {
  runDisplayFields(std::nullopt, forReportLinkName, fieldAccessPath, in, std::nullopt, std::move(completionHandler));
}

// Search without report, record or lookup. The display fields usually come from
// fetchAdvancedLookupDisplayFields for the same field; nothing here loads them if the list is
// empty.
void OMFormAPIService::fetchChoicesForAdvancedSearch(const std::vector<IntegrationSearchCriteria>& criteria,
                                                     const FieldAccessPath& of, const Form& in,
                                                     std::int64_t fromIndex,
                                                     const std::vector<AdvancedLookupDisplayField>& displayCriteria,
                                                     ChoicesCompletion completionHandler) {
  runAdvancedSearch(std::nullopt, std::nullopt, criteria, displayCriteria, of, in, fromIndex, std::nullopt,
                    std::move(completionHandler));
}

// The report follows the criteria in this signature, but goes in front of them in the helper,
// behind an empty record.
void OMFormAPIService::fetchChoicesForAdvancedSearch(const std::vector<IntegrationSearchCriteria>& criteria,
                                                     const std::string& reportLinkName, const FieldAccessPath& of,
                                                     const Form& in, std::int64_t fromIndex,
                                                     const std::vector<AdvancedLookupDisplayField>& displayCriteria,
                                                     ChoicesCompletion completionHandler) {
  runAdvancedSearch(std::nullopt, reportLinkName, criteria, displayCriteria, of, in, fromIndex, std::nullopt,
                    std::move(completionHandler));
}

// Here the report comes before the record, the opposite of fetchChoicesWithRecordID and of the
// helper. The call below puts them back in the order record, report; copying an argument list from
// another overload would mix them up.
void OMFormAPIService::fetchChoicesForAdvancedSearch(const std::vector<IntegrationSearchCriteria>& criteria,
                                                     const std::string& reportLinkName, const std::string& recordID,
                                                     const FieldAccessPath& of, const Form& in,
                                                     std::int64_t fromIndex,
                                                     const std::vector<AdvancedLookupDisplayField>& displayCriteria,
                                                     ChoicesCompletion completionHandler) {
  runAdvancedSearch(recordID, reportLinkName, criteria, displayCriteria, of, in, fromIndex, std::nullopt,
                    std::move(completionHandler));
}

// Lookup variant: the configuration is passed in addition to both lists, while report and record
// stay empty.
void OMFormAPIService::fetchChoicesForAdvancedSearch(const std::vector<IntegrationSearchCriteria>& criteria,
                                                     const FieldAccessPath& of, const Form& in,
                                                     std::int64_t fromIndex,
                                                     const std::vector<AdvancedLookupDisplayField>& displayCriteria,
                                                     const LookUpAPIConfiguration& lookupAssitant,
                                                     ChoicesCompletion completionHandler) {
  runAdvancedSearch(std::nullopt, std::nullopt, criteria, displayCriteria, of, in, fromIndex, lookupAssitant,
                    std::move(completionHandler));
}

// The component id moves from the first place to the last for the service, and the empty text in
// front of it means no search. An index is needed, since the values come in pages.
void OMFormAPIService::fetchChoicesFromCRMForm(const std::string& withComponentId, std::int64_t fromIndex,
                                               const FormInfo& formInfo, ModuleType moduleType,
                                               ResultCompletion<std::vector<CRMFieldValue>> completionHandler) {
  loadAPI(CRMChoicesAPIService(formInfo, moduleType, fromIndex, "", withComponentId), std::move(completionHandler));
}

// Same request as above with a search text. Search text and component id are both strings and keep
// their relative order on the way to the service.
void OMFormAPIService::fetchChoicesFromCRMForm(const std::string& forSearchString, const std::string& withComponentId,
                                               std::int64_t fromIndex, const FormInfo& formInfo, ModuleType moduleType,
                                               ResultCompletion<std::vector<CRMFieldValue>> completionHandler) {
  loadAPI(CRMChoicesAPIService(formInfo, moduleType, fromIndex, forSearchString, withComponentId),
          std::move(completionHandler));
}

// The explicit string_view arguments pick the constructor that takes a component id and a record's
// crmId, not the paging one used by fetchChoicesFromCRMForm. There is no index, because one known
// record is asked for, yet the answer keeps the list type of the paging calls.
void OMFormAPIService::fetchDetailsForCRMField(const std::string& forComponentId, const FormInfo& formInfo,
                                               ModuleType moduleType, const std::string& crmId,
                                               ResultCompletion<std::vector<CRMFieldValue>> completionHandler) {
  loadAPI(CRMChoicesAPIService(formInfo, moduleType, std::string_view(forComponentId), std::string_view(crmId)),
          std::move(completionHandler));
}

// Needs neither form nor component, only the module type and the id. It uses another service than
// the overload above, and the completion gets a single value instead of a list.
void OMFormAPIService::fetchDetailsForCRMField(ModuleType using_, const std::string& crmId,
                                               ResultCompletion<CRMFieldValue> completionHandler) {
  loadAPI(CRMSummaryAPIService(using_, crmId), std::move(completionHandler));
}

// The field path is given both to the service and to the flow that starts on it, and the two must
// be the same. There is no completion, so the delegate, which is moved into the service, is the
// receiver of the outcome.
void OMFormAPIService::executeDynamicPickList(const FieldAccessPath& for_, const Form& in,
                                              std::shared_ptr<FormOnUserInputResponseProtocol> delegate) {
  // The service lives on in the work its flow queues.
  (void)DynamicPickListService::make(std::nullopt, std::nullopt, in, for_, std::move(delegate))
      ->executeDynamicPickListFlow(for_);
}

// --- Advanced-lookup data kept on the device ---------------------------------------------------

void OMFormAPIService::localSearchChoice(const ComponentProtocol& component, const FieldAccessPath& fieldAccessPath,
                                         const std::vector<IntegrationSearchCriteria>& criteria,
                                         const std::vector<AdvancedLookupDisplayField>& displayCriteria,
                                         const std::string& formUniqueIdentifier,
                                         ResultCompletion<std::vector<Choice>> completionHandler) {
  // Searches through the shared DBManager without loadAPI. The caller's formUniqueIdentifier is
  // passed on as it is, so it has to be the one under which the data was stored;
  // offlineAdvanceLookupSearch works out its table name instead.
  detail::deliverOutcome(fetchChoicesFromSearchCriteria(DBManager::shared(), component, fieldAccessPath, criteria,
                                                displayCriteria, formUniqueIdentifier),
                 std::move(completionHandler));
}

void OMFormAPIService::offlineAdvanceLookupSearch(const Form& form, const FieldAccessPath& fieldAccessPath,
                                                  const std::vector<IntegrationSearchCriteria>& criteria,
                                                  const std::vector<AdvancedLookupDisplayField>& displayCriteria,
                                                  ResultCompletion<std::vector<Choice>> completionHandler) {
  // The table name follows from the form and the field path, so the caller needs no identifier,
  // but not every pair leads to a name.
  const auto tableName = DynamicLookupTableName::forField(form, fieldAccessPath);
  if (!tableName) {
    // Without a name there is no table to ask, so the failure is delivered straight away through
    // the completion and the database is left alone.
    detail::deliverResult(completionHandler,
                  Result<std::vector<Choice>>::failure(Error(FormError::offlineError("Invalid Table Name"))));
    return;
  }
  // The name was checked above, so it can be dereferenced. The form is wrapped as a component,
  // which is the form of identity that these storage functions expect.
  detail::deliverOutcome(fetchChoicesFromSearchCriteriaOffline(DBManager::shared(), FormComponent(form), fieldAccessPath,
                                                       criteria, displayCriteria, *tableName),
                 std::move(completionHandler));
}

void OMFormAPIService::offlineAdvanceLookupDisplayFields(
    const FieldAccessPath& for_, const Form& form,
    ResultCompletion<std::vector<AdvancedLookupDisplayField>> completionHandler) {
  // The stored bytes are turned into fields by the function of the service that also handles the
  // online request, so the stored data has to keep the format of that reply. A failed read skips
  // the mapping and reaches the completion as a failure.
  detail::deliverOutcome(getDisplayCriteriafromDB(DBManager::shared(), FormComponent(form), for_, "").map([](const Data& data) {
    return LookUpDisplayFieldAPIService::getAdvancedLookupDisplayFields(data);
  }),
                 std::move(completionHandler));
}

void OMFormAPIService::deleteAdvancedLookupLocalSearchDB(const FieldAccessPath& for_, const Form& form,
                                                         ResultCompletion<bool> completionHandler) {
  // The delete itself yields no value, so a successful end is mapped to true. False is not
  // produced here: a problem arrives as a failure, and the host has to look at the result's error
  // instead of the flag. The table is identified by the form's own unique id, unlike the search
  // above, where the caller supplies the identifier.
  detail::deliverOutcome(
      deleteStoredAdvanceLookUptable(DBManager::shared(), FormComponent(form), for_, form.getUniqueID()).map([] {
        return true;
      }),
      std::move(completionHandler));
}

// --- Files of form fields and records ---------------------------------------------------------

void OMFormAPIService::upload(const Data& media, const std::string& withFileName, const FieldAccessPath& for_,
                              const Form& form, ResultCompletion<FileUploadResponse> completionHandler) {
  // Plain upload: no annotation, report, record or lookup, and a null delegate. The completion is
  // then the one receiver of the outcome.
  runMediaUpload(form, for_, media, withFileName, std::nullopt, std::nullopt, std::nullopt, std::nullopt, nullptr,
                 std::move(completionHandler));
}

// The first string is the report and the second the file name, with the bytes between them, so a
// call with only one string selects the overload above.
void OMFormAPIService::upload(const std::string& forReportLinkName, const Data& media, const std::string& withFileName,
                              const FieldAccessPath& for_, const Form& form,
                              ResultCompletion<FileUploadResponse> completionHandler) {
  runMediaUpload(form, for_, media, withFileName, std::nullopt, forReportLinkName, std::nullopt, std::nullopt,
                 nullptr, std::move(completionHandler));
}

// Record comes before report in this signature, but runMediaUpload takes the report first. The two
// are turned round in the call; keep that when arguments are added.
void OMFormAPIService::upload(const std::string& withRecordID, const std::string& forReportLinkName,
                              const Data& media, const std::string& withFileName, const FieldAccessPath& for_,
                              const Form& form, ResultCompletion<FileUploadResponse> completionHandler) {
  runMediaUpload(form, for_, media, withFileName, std::nullopt, forReportLinkName, withRecordID, std::nullopt,
                 nullptr, std::move(completionHandler));
}

// The JSON dictionary is the annotation and is what separates this overload from the plain one. It
// takes the place right behind the file name in the helper.
void OMFormAPIService::upload(const Data& image, const std::string& withFileName, const FieldAccessPath& for_,
                              const JSONDictionary& with, const Form& form,
                              ResultCompletion<FileUploadResponse> completionHandler) {
  runMediaUpload(form, for_, image, withFileName, with, std::nullopt, std::nullopt, std::nullopt, nullptr,
                 std::move(completionHandler));
}

// Annotated image in the context of a report. The file name follows the image in the signature, so
// it cannot be confused with the report in front.
void OMFormAPIService::upload(const std::string& forReportLinkName, const Data& image, const std::string& withFileName,
                              const FieldAccessPath& for_, const JSONDictionary& with, const Form& form,
                              ResultCompletion<FileUploadResponse> completionHandler) {
  runMediaUpload(form, for_, image, withFileName, with, forReportLinkName, std::nullopt, std::nullopt, nullptr,
                 std::move(completionHandler));
}

// Annotation, report and record are all set, with the report in front of the record again, as the
// helper expects.
void OMFormAPIService::upload(const std::string& withRecordID, const std::string& forReportLinkName,
                              const Data& image, const std::string& withFileName, const FieldAccessPath& for_,
                              const JSONDictionary& with, const Form& form,
                              ResultCompletion<FileUploadResponse> completionHandler) {
  runMediaUpload(form, for_, image, withFileName, with, forReportLinkName, withRecordID, std::nullopt, nullptr,
                 std::move(completionHandler));
}

// Same upload as the first overload with a delegate added. The completion is still used for the
// final result, so a host may rely on the completion alone.
void OMFormAPIService::upload(const Data& media, const std::string& withFileName, const FieldAccessPath& for_,
                              const Form& form, std::shared_ptr<FormUploadResponseProtocol> delegate,
                              ResultCompletion<FileUploadResponse> completionHandler) {
  runMediaUpload(form, for_, media, withFileName, std::nullopt, std::nullopt, std::nullopt, std::nullopt, delegate,
                 std::move(completionHandler));
}

// Of the uploads for plain media, this is the one with a lookup configuration. It requires a
// delegate argument, which may be null if the caller wants none, as the overloads without a
// delegate pass null too.
void OMFormAPIService::upload(const Data& media, const std::string& withFileName, const FieldAccessPath& for_,
                              const Form& form, const LookUpAPIConfiguration& lookUpAssistant,
                              std::shared_ptr<FormUploadResponseProtocol> delegate,
                              ResultCompletion<FileUploadResponse> completionHandler) {
  runMediaUpload(form, for_, media, withFileName, std::nullopt, std::nullopt, std::nullopt, lookUpAssistant, delegate,
                 std::move(completionHandler));
}

// Report and delegate, without a record; the record's place stays nullopt between the report and
// the lookup.
void OMFormAPIService::upload(const std::string& forReportLinkName, const Data& media, const std::string& withFileName,
                              const FieldAccessPath& for_, const Form& form,
                              std::shared_ptr<FormUploadResponseProtocol> delegate,
                              ResultCompletion<FileUploadResponse> completionHandler) {
  runMediaUpload(form, for_, media, withFileName, std::nullopt, forReportLinkName, std::nullopt, std::nullopt,
                 delegate, std::move(completionHandler));
}

// Plain media for a record, with a delegate; report and record change places on the way to the
// helper, just as in the overload without one.
void OMFormAPIService::upload(const std::string& withRecordID, const std::string& forReportLinkName,
                              const Data& media, const std::string& withFileName, const FieldAccessPath& for_,
                              const Form& form, std::shared_ptr<FormUploadResponseProtocol> delegate,
                              ResultCompletion<FileUploadResponse> completionHandler) {
  runMediaUpload(form, for_, media, withFileName, std::nullopt, forReportLinkName, withRecordID, std::nullopt,
                 delegate, std::move(completionHandler));
}

// Annotated image with a delegate and no further context.
void OMFormAPIService::upload(const Data& image, const std::string& withFileName, const FieldAccessPath& for_,
                              const JSONDictionary& with, const Form& form, std::shared_ptr<FormUploadResponseProtocol> delegate,
                              ResultCompletion<FileUploadResponse> completionHandler) {
  runMediaUpload(form, for_, image, withFileName, with, std::nullopt, std::nullopt, std::nullopt, delegate,
                 std::move(completionHandler));
}

// Annotation and lookup together: the dictionary and the configuration are the third and the last
// optional group of the helper, with report and record empty between them.
void OMFormAPIService::upload(const Data& image, const std::string& withFileName, const FieldAccessPath& for_,
                              const JSONDictionary& with, const Form& form, const LookUpAPIConfiguration& lookUpAssistant,
                              std::shared_ptr<FormUploadResponseProtocol> delegate,
                              ResultCompletion<FileUploadResponse> completionHandler) {
  runMediaUpload(form, for_, image, withFileName, with, std::nullopt, std::nullopt, lookUpAssistant, delegate,
                 std::move(completionHandler));
}

// Annotated image for a report, with a delegate. The record stays empty, as the image is not tied
// to an existing record.
void OMFormAPIService::upload(const std::string& forReportLinkName, const Data& image, const std::string& withFileName,
                              const FieldAccessPath& for_, const JSONDictionary& with, const Form& form,
                              std::shared_ptr<FormUploadResponseProtocol> delegate,
                              ResultCompletion<FileUploadResponse> completionHandler) {
  runMediaUpload(form, for_, image, withFileName, with, forReportLinkName, std::nullopt, std::nullopt, delegate,
                 std::move(completionHandler));
}

// The fullest of the byte uploads: only the lookup is empty. A change to the order of the helper's
// parameters shows here first, as nearly all of them carry a value.
void OMFormAPIService::upload(const std::string& withRecordID, const std::string& forReportLinkName,
                              const Data& image, const std::string& withFileName, const FieldAccessPath& for_,
                              const JSONDictionary& with, const Form& form, std::shared_ptr<FormUploadResponseProtocol> delegate,
                              ResultCompletion<FileUploadResponse> completionHandler) {
  runMediaUpload(form, for_, image, withFileName, with, forReportLinkName, withRecordID, std::nullopt, delegate,
                 std::move(completionHandler));
}

// Takes a path instead of bytes, so the caller does not have to load a large file first. Report,
// record and delegate may each be left out, which lets one method do the work of several
// overloads; annotation and lookup are not offered and are passed as nullopt.
void OMFormAPIService::uploadFile(const std::filesystem::path& fileAt, const std::string& withFileName,
                                  const FieldAccessPath& for_, const Form& form,
                                  const std::optional<std::string>& forReportLinkName,
                                  const std::optional<std::string>& withRecordID,
                                  std::shared_ptr<FormUploadResponseProtocol> delegate,
                                  ResultCompletion<FileUploadResponse> completionHandler) {
  loadAPI(MediaUploadAPIServiceV2::fromFile(form.component(), form.formType, for_, fileAt, withFileName, std::nullopt,
                                            forReportLinkName, withRecordID, std::nullopt, delegate),
          std::move(completionHandler));
}

// The answer is the file's raw bytes. Report and record are both required, in the order report,
// record, which is the opposite of the upload overloads.
void OMFormAPIService::download(const std::string& forReportLinkName, const std::string& recordId,
                                const FieldAccessPath& with, const Form& form,
                                ResultCompletion<Data> completionHandler) {
  loadAPI(MediaDownloadAPIServiceV2(forReportLinkName, recordId, with, form), std::move(completionHandler));
}

// Uses the same arguments as download(), but wraps the service in the adapter defined above, so
// the completion receives the image response with its annotation and not plain bytes.
void OMFormAPIService::downloadAnnotatedImage(const std::string& forReportLinkName, const std::string& recordId,
                                              const FieldAccessPath& with, const Form& form,
                                              ResultCompletion<AnnotatedResponse> completionHandler) {
  loadAPI(AnnotatedImageDownload{MediaDownloadAPIServiceV2(forReportLinkName, recordId, with, form)},
          std::move(completionHandler));
}

// --- AR assets of an AR field ---------------------------------------------------------------------

namespace {

using OptionalText = std::optional<std::string>;
using OptionalLookup = std::optional<LookUpAPIConfiguration>;

}  // namespace

// The service takes the field path before the form. Its three optionals are record, report and
// lookup in that order, and the other AR services below keep the same order.
void OMFormAPIService::fetchARSets(const Form& form, const FieldAccessPath& with,
                                   ResultCompletion<std::vector<ARSet>> completionHandler) {
  loadAPI(ARSetAPIService(with, form, std::nullopt, std::nullopt, std::nullopt), std::move(completionHandler));
}

// Only the report is set, so the record's place in front of it has to be filled with nullopt.
void OMFormAPIService::fetchARSets(const std::string& forReportLinkName, const FieldAccessPath& with, const Form& form,
                                   ResultCompletion<std::vector<ARSet>> completionHandler) {
  loadAPI(ARSetAPIService(with, form, std::nullopt, forReportLinkName, std::nullopt), std::move(completionHandler));
}

// The signature has the report before the record, while the service wants the record first. Both
// are strings, so nothing but the order in this call keeps them apart.
void OMFormAPIService::fetchARSets(const std::string& forReportLinkName, const std::string& recordId,
                                   const FieldAccessPath& with, const Form& form,
                                   ResultCompletion<std::vector<ARSet>> completionHandler) {
  loadAPI(ARSetAPIService(with, form, recordId, forReportLinkName, std::nullopt), std::move(completionHandler));
}

// The configuration fills the last optional; as with the other lookup overloads, report and record
// are left out.
void OMFormAPIService::fetchARSets(const Form& form, const FieldAccessPath& with,
                                   const LookUpAPIConfiguration& lookupAssistant,
                                   ResultCompletion<std::vector<ARSet>> completionHandler) {
  loadAPI(ARSetAPIService(with, form, std::nullopt, std::nullopt, lookupAssistant), std::move(completionHandler));
}

// The cacher delegate is moved into the service, as this method has no more use for it. Unlike the
// form delegates, it belongs to the caching of downloaded assets.
void OMFormAPIService::downloadARMarkers(const Form& form, const FieldAccessPath& with,
                                         std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                         ResultCompletion<ARMarkerMap> completionHandler) {
  loadAPI(ARMarkerDownloadAPIService(with, form, std::nullopt, std::nullopt, std::nullopt, std::move(cacherDelegate)),
          std::move(completionHandler));
}

// Report without record, followed by the empty lookup and the delegate. Dropping one of the
// empties would move the report into another role.
void OMFormAPIService::downloadARMarkers(const std::string& forReportLinkName, const FieldAccessPath& with,
                                         const Form& form, std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                         ResultCompletion<ARMarkerMap> completionHandler) {
  loadAPI(ARMarkerDownloadAPIService(with, form, std::nullopt, forReportLinkName, std::nullopt,
                                     std::move(cacherDelegate)),
          std::move(completionHandler));
}

// Report and record are turned round for the service, as in the matching fetchARSets overload.
void OMFormAPIService::downloadARMarkers(const std::string& forReportLinkName, const std::string& recordId,
                                         const FieldAccessPath& with, const Form& form,
                                         std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                         ResultCompletion<ARMarkerMap> completionHandler) {
  loadAPI(ARMarkerDownloadAPIService(with, form, recordId, forReportLinkName, std::nullopt, std::move(cacherDelegate)),
          std::move(completionHandler));
}

// For a form opened from a lookup. The delegate still follows the configuration as the last
// argument.
void OMFormAPIService::downloadARMarkers(const Form& form, const FieldAccessPath& with,
                                         const LookUpAPIConfiguration& lookupAssistant,
                                         std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                         ResultCompletion<ARMarkerMap> completionHandler) {
  loadAPI(ARMarkerDownloadAPIService(with, form, std::nullopt, std::nullopt, lookupAssistant,
                                     std::move(cacherDelegate)),
          std::move(completionHandler));
}

// The file path is an ordinary string and goes to the service right behind the field path, ahead
// of the form. No cacher delegate is taken, so the bytes reach the host through the completion
// only.
void OMFormAPIService::downloadARModelThumbnail(const std::string& forFilePath, const FieldAccessPath& with,
                                                const Form& form, ResultCompletion<Data> completionHandler) {
  loadAPI(ARFileDownloadAPIService(with, forFilePath, form, std::nullopt, std::nullopt, std::nullopt),
          std::move(completionHandler));
}

// Two strings lead this signature, first the file path and then the report. They end up on either
// side of the form in the service call.
void OMFormAPIService::downloadARModelThumbnail(const std::string& forFilePath, const std::string& reportLinkName,
                                                const FieldAccessPath& with, const Form& form,
                                                ResultCompletion<Data> completionHandler) {
  loadAPI(ARFileDownloadAPIService(with, forFilePath, form, std::nullopt, reportLinkName, std::nullopt),
          std::move(completionHandler));
}

// Three leading strings: file path, report, record. The service receives the last two in reverse
// order, behind the form.
void OMFormAPIService::downloadARModelThumbnail(const std::string& forFilePath, const std::string& reportLinkName,
                                                const std::string& recordId, const FieldAccessPath& with,
                                                const Form& form, ResultCompletion<Data> completionHandler) {
  loadAPI(ARFileDownloadAPIService(with, forFilePath, form, recordId, reportLinkName, std::nullopt),
          std::move(completionHandler));
}

// The thumbnail variant for lookups; a single leading string is the file path, not a report.
void OMFormAPIService::downloadARModelThumbnail(const std::string& forFilePath, const FieldAccessPath& with,
                                                const Form& form, const LookUpAPIConfiguration& lookupAssistant,
                                                ResultCompletion<Data> completionHandler) {
  loadAPI(ARFileDownloadAPIService(with, forFilePath, form, std::nullopt, std::nullopt, lookupAssistant),
          std::move(completionHandler));
}

// Takes the model itself rather than a path. The typed empties equal nullopt in value, but fix the
// type of each argument, which matters when a constructor has to be chosen among several.
void OMFormAPIService::downloadARModelAsset(const ARModel& forModel, const FieldAccessPath& with, const Form& form,
                                            std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                            ResultCompletion<Data> completionHandler) {
  loadAPI(ARModelAssetDownloadAPIService(with, forModel, form, OptionalText(), OptionalText(), OptionalLookup(),
                                         std::move(cacherDelegate)),
          std::move(completionHandler));
}

// An empty OptionalText holds the record's place, so that the report after it is not taken for a
// record.
void OMFormAPIService::downloadARModelAsset(const ARModel& forModel, const std::string& reportLinkName,
                                            const FieldAccessPath& with, const Form& form,
                                            std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                            ResultCompletion<Data> completionHandler) {
  loadAPI(ARModelAssetDownloadAPIService(with, forModel, form, OptionalText(), reportLinkName, OptionalLookup(),
                                         std::move(cacherDelegate)),
          std::move(completionHandler));
}

// With both names set, the typed empties are needed only for the lookup. The record is again
// passed ahead of the report, against the order of this signature.
void OMFormAPIService::downloadARModelAsset(const ARModel& forModel, const std::string& reportLinkName,
                                            const std::string& recordId, const FieldAccessPath& with,
                                            const Form& form, std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                            ResultCompletion<Data> completionHandler) {
  loadAPI(ARModelAssetDownloadAPIService(with, forModel, form, recordId, reportLinkName, OptionalLookup(),
                                         std::move(cacherDelegate)),
          std::move(completionHandler));
}

// Two text empties stand for record and report, and the configuration follows them. The delegate
// is moved last, after which this method holds no reference to it.
void OMFormAPIService::downloadARModelAsset(const ARModel& forModel, const FieldAccessPath& with, const Form& form,
                                            const LookUpAPIConfiguration& lookupAssistant,
                                            std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                            ResultCompletion<Data> completionHandler) {
  loadAPI(ARModelAssetDownloadAPIService(with, forModel, form, OptionalText(), OptionalText(), lookupAssistant,
                                         std::move(cacherDelegate)),
          std::move(completionHandler));
}

}  // namespace omcore
