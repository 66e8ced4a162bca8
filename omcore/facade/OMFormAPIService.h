#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/FormInfo.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/core/Result.h"
#include "omcore/form/model/CRMFieldValue.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/Button.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/snapshot/DraftReplies.h"
#include "omcore/formservices/SubmitResponse.h"
#include "omcore/media/ARCacher.h"
#include "omcore/form/model/ARContent.h"
#include "omcore/media/FileUploadResponse.h"
#include "omcore/media/MediaDownloadAPIServiceV2.h"
#include "omcore/offline/OfflineFormService.h"

#include "omcore/form/request/IntegrationSearchCriteria.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/reference/AddressElements.h"
#include "omcore/reference/Choice.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"
#include "omcore/workflow/SorlaProperties.h"

namespace omcore {

/// The host's entry to forms. Hands every outcome to the completion handler exactly once, on the
/// promise library's default queue, never inside the call, except where an operation says it
/// answers at once. The façade keeps no state.
class OMCORE_API OMFormAPIService {
 public:
  OMFormAPIService() = delete;

  // --- Opening a form ---------------------------------------------------------------------------
  // Each runs one definition service with the runner: the definition is fetched for the mode,
  // read, and (but for a bulk edit) opened with the form's rules and then its on-load script; the
  // host gets the change set whose `alteredForm` is the form to show. A `delegate` (the host's
  // form screen, held weakly, called on the main queue) hears the on-load run; with one a failed
  // on-load run fails the open (`CommonError::networkError(invalidResponse)`), without one (or
  // once it is gone) the form comes with the form-level alert "An error occurred.". A reply
  // without its definition fails with `FormError::formClosed`, `invalidOpenURL` or
  // `errorMessage` carrying the server's message, or `ResponseError::invalidJSON`.

  /// A form on its own, to add a record (`AddFormMetaAPIService`).
  static void fetch(const FormInfo& for_, ResultCompletion<WorkFlowChangeSet> completionHandler);
  static void fetch(const FormInfo& for_, std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                    ResultCompletion<WorkFlowChangeSet> completionHandler);
  /// A form to add a record from the report `forReportLinkName` (`ViewAddFormMetaAPIService`).
  static void fetch(const std::string& forReportLinkName, const FormInfo& formInfo,
                    ResultCompletion<WorkFlowChangeSet> completionHandler);
  static void fetch(const std::string& forReportLinkName, const FormInfo& formInfo,
                    std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                    ResultCompletion<WorkFlowChangeSet> completionHandler);
  /// The record `forRecordID` of the report `reportLinkName`, to edit it (`EditFormMetaAPIService`).
  static void fetch(const std::string& forRecordID, const std::string& reportLinkName, const FormInfo& formInfo,
                    ResultCompletion<WorkFlowChangeSet> completionHandler);
  static void fetch(const std::string& forRecordID, const std::string& reportLinkName, const FormInfo& formInfo,
                    std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                    ResultCompletion<WorkFlowChangeSet> completionHandler);
  /// The form a lookup field refers to, to add a record to it (`LookupAPIServiceV2`).
  static void fetch(const LookUpAPIConfiguration& for_, ResultCompletion<WorkFlowChangeSet> completionHandler);
  static void fetch(const LookUpAPIConfiguration& for_, std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                    ResultCompletion<WorkFlowChangeSet> completionHandler);
  /// The form of a report, to edit several of its records at once (`BulkEditFormMetaAPIService`):
  /// the form itself, no rules or script run. The delegate is accepted and never called.
  static void fetch(const ReportInfo& forBulkEditingRecordsIn, const std::string& formLinkName,
                    ResultCompletion<Form> completionHandler);
  static void fetch(const ReportInfo& forBulkEditingRecordsIn,
                    const std::shared_ptr<FormOnUserInputResponseProtocol>& delegate, const std::string& formLinkName,
                    ResultCompletion<Form> completionHandler);

  /// Runs the on-load script of a form the host holds (`FormOnLoadAPIService::execute`, mode
  /// `liveForm`, the form as its own component), whatever its `hasOnLoad` says. Always a
  /// `success`: a failed run gives the form-level alert.
  static void executeOnLoad(const Form& for_, ResultCompletion<WorkFlowChangeSet> completionHandler);
  /// The same for a record being edited (mode `editForm`, the record and the report).
  static void executeOnLoad(const std::string& forRecordID, const std::string& reportLinkName, const Form& form,
                            ResultCompletion<WorkFlowChangeSet> completionHandler);

  /// Runs the client-side rules that depend on the main-form field `forFieldLinkName` against
  /// `form` with its current values (`RulesExecutor::executeRules`), as the host asks after the
  /// user changed that field. Always a `success`: the change set whose `alteredForm` carries every
  /// task applied; a name that is no main-form field (a sub-field of a name or address field, a
  /// subform's column, nothing) gives a change set without entries and the form as given. The
  /// rules run on the calling thread before this returns; `form` is not changed.
  static void executeFieldAction(const std::string& forFieldLinkName, const Form& form,
                                 ResultCompletion<WorkFlowChangeSet> completionHandler);

  // --- Script runs while the user edits --------------------------------------------------------
  // On-user-input and formula runs return at once and report only to `withDelegate` (held weakly,
  // called on the main queue, never inside the call): `sorlaStarted`, the run's `applyChangeSet`,
  // `sorlaFinished` (with the run's failure), then `sorlaCompleted`, each with the run's path
  // (`field` for a main-form or composite field, `subFormField` for a row's field or composite
  // field) and the tag given. The form's own access type is sent; the context comes from the
  // entry point (empty texts and no lookup where it names none). The form is its own component.

  static void executeOnUserInput(const FieldAccessPath& for_,
                                 std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate, const Form& form);
  static void executeOnUserInput(const FieldAccessPath& for_,
                                 std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate, const Form& form,
                                 const std::string& tagId);
  static void executeOnUserInput(const std::string& forReportLinkName, const FieldAccessPath& and_,
                                 std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate, const Form& form);
  static void executeOnUserInput(const std::string& forReportLinkName, const FieldAccessPath& and_,
                                 std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate, const Form& form,
                                 const std::string& tagId);
  static void executeOnUserInput(const std::string& forRecordID, const std::string& reportLinkName,
                                 const FieldAccessPath& and_,
                                 std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate, const Form& form);
  static void executeOnUserInput(const std::string& forRecordID, const std::string& reportLinkName,
                                 const FieldAccessPath& and_,
                                 std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate, const Form& form,
                                 const std::string& tagId);
  static void executeOnUserInput(const FieldAccessPath& for_, const LookUpAPIConfiguration& lookupConfiguration,
                                 std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate, const Form& form);
  static void executeOnUserInput(const FieldAccessPath& for_, const LookUpAPIConfiguration& lookupConfiguration,
                                 std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate, const Form& form,
                                 const std::string& tagId);

  /// Formula recalculation: the same with "calculateformula" and never a tag.
  static void executeFormula(const FieldAccessPath& for_,
                             std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate, const Form& form);
  static void executeFormula(const std::string& forReportLinkName, const FieldAccessPath& and_,
                             std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate, const Form& form);
  static void executeFormula(const std::string& forRecordID, const std::string& reportLinkName,
                             const FieldAccessPath& and_,
                             std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate, const Form& form);
  static void executeFormula(const FieldAccessPath& for_, const LookUpAPIConfiguration& lookupAssistant,
                             std::shared_ptr<FormOnUserInputResponseProtocol> withDelegate, const Form& form);

  /// A subform's add-row script (`SubFormAPIService`), for the row the host added last to
  /// `forSubFormField` (its link name names the subform). The change set, or the run's failure,
  /// goes to the completion handler; `delegate` hears what the run's follow-ups tell it.
  static void executeOnAddRow(const Field& forSubFormField, const Form& form,
                              std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                              ResultCompletion<WorkFlowChangeSet> completionHandler);
  static void executeOnAddRow(const Field& forSubFormField, const Form& form,
                              const LookUpAPIConfiguration& lookupAssistant,
                              std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                              ResultCompletion<WorkFlowChangeSet> completionHandler);
  static void executeOnAddRow(const std::string& forReportLinkName, const Field& forSubFormField, const Form& form,
                              std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                              ResultCompletion<WorkFlowChangeSet> completionHandler);
  static void executeOnAddRow(const std::string& withRecordID, const std::string& forReportLinkName,
                              const Field& forSubFormField, const Form& form,
                              std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                              ResultCompletion<WorkFlowChangeSet> completionHandler);
  /// A subform's delete-row script for the row at the 0-based `forRowNumber` (a negative one fails
  /// with `RequestError::invalidRequest`, nothing sent).
  static void executeOnDeleteRow(std::int64_t forRowNumber, const Field& inSubFormField, const Form& form,
                                 std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                 ResultCompletion<WorkFlowChangeSet> completionHandler);
  static void executeOnDeleteRow(std::int64_t forRowNumber, const Field& inSubFormField, const Form& form,
                                 const LookUpAPIConfiguration& lookupAssistant,
                                 std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                 ResultCompletion<WorkFlowChangeSet> completionHandler);
  static void executeOnDeleteRow(const std::string& forReportLinkName, std::int64_t forRowNumber,
                                 const Field& inSubFormField, const Form& form,
                                 std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                 ResultCompletion<WorkFlowChangeSet> completionHandler);
  static void executeOnDeleteRow(const std::string& withRecordID, const std::string& forReportLinkName,
                                 std::int64_t forRowNumber, const Field& inSubFormField, const Form& form,
                                 std::shared_ptr<FormOnUserInputResponseProtocol> delegate,
                                 ResultCompletion<WorkFlowChangeSet> completionHandler);

  /// A button's script (`ButtonOnClickV2APIService`), whatever the button says of it; no screen
  /// hears the run: the change set (a script error included) or the failure goes to the handler.
  static void executeOnClick(const Button& for_, const Form& form,
                             ResultCompletion<WorkFlowChangeSet> completionHandler);

  /// The AI fields that depend on the field, recalculated; the screen alone hears of them.
  static void computeQuva(const Form& for_, const FieldAccessPath& with,
                          std::shared_ptr<FormOnUserInputResponseProtocol> andDelegate);
  /// The AI fields that depend on the field, then its on-user-input script in the context given
  /// (`QuvaUtils::executeQuvaWithOnUserInput`); the screen alone hears of them.
  static void computeQuvaWithOnUserInput(const SorlaProperties& sorlaProperties, const FieldAccessPath& fieldAccessPath,
                                         std::shared_ptr<FormOnUserInputResponseProtocol> delegate);

  // --- Addresses on the host's maps server (`MintaraConfiguration::mapsURL`) ------------------
  // Each runs one maps request service with the runner. The key for the maps server is always the
  // caller's: these operations neither store nor supply one, and the place search takes none. A
  // service whose request cannot be built answers at once, on the caller's thread before the call
  // returns, and sends nothing: without a usable maps URL (absent, or not https) with
  // `CommonError::requestError(invalidURL)`, before configuration with
  // `CommonError::authError(invalidAuthorization)`, for values that cannot be written into the
  // request (a coordinate that is not finite, a bare limit that is no number, text that is not
  // UTF-8) with `CommonError::requestError(invalidRequest)`.

  /// Reverse geocoding (`FormMapsAPIService`): the address at a point.
  static void fetchAddress(double forLatitude, double andLongitude, const std::string& apiKey,
                           ResultCompletion<AddressMapInfo> completionHandler);
  /// Geocoding (`FormMapsFindLocationAPIService`): the point of a typed address, handed back with
  /// the elements asked for.
  static void fetchAddress(const AddressElements& forAddressElements, const std::string& apiKey,
                           ResultCompletion<AddressMapInfo> completionHandler);
  /// Place search (`FormMapsSearchAPIService`): the addresses that match a typed text, in the
  /// server's order. `limit` goes into the request as it is; no country code is sent when
  /// `countryCode` is absent or empty.
  static void fetchAddresses(const std::string& forSearchString, const std::string& limit,
                             const std::optional<std::string>& countryCode,
                             ResultCompletion<std::vector<AddressMapInfo>> completionHandler);

  // --- Server drafts ------------------------------------------------------------------------------
  // Each runs one draft service (omcore/snapshot/DraftAPIServices.h) over a copy of the form
  // with the runner.

  /// The form's saved drafts.
  static void fetchSavedDrafts(const Form& for_, ResultCompletion<DraftPreview> completion);
  /// Saves the form as a new draft, or over the draft its `draftInfo` names.
  static void saveInDrafts(const Form& for_, ResultCompletion<SaveDraftResponse> completion);
  /// Fetches the draft `withID` and restores it onto the form: the change set whose `alteredForm`
  /// carries the restored values.
  static void fetchDraft(std::int64_t withID, const Form& for_, ResultCompletion<WorkFlowChangeSet> completion);
  /// Deletes the draft `withID`.
  static void deleteDraft(std::int64_t withID, const Form& for_,
                          ResultCompletion<SingleDraftDeletionResponse> completion);

  // --- Submitting and updating records -----------------------------------------------------------
  // Each runs one `FormSubmitV2APIService` with the runner. A reply the server sends, saved or
  // refused, is a `success`: the host tells a saved record from a refused one by the case of the
  // `SubmitResponse`. A `failure` carries what the transport reports, or why the request was not
  // sent: `CommonError::requestError(invalidRequest)` for a record id that is empty or not one the
  // platform issues, or an update of no ids.

  /// Adds a record from a form opened on its own: POST to the form.
  static void submit(const Form& form, ResultCompletion<SubmitResponse> completionHandler);
  /// Adds a record from a form opened from the report `forReportLinkName`.
  static void submit(const std::string& forReportLinkName, const Form& form,
                     ResultCompletion<SubmitResponse> completionHandler);
  /// Adds a record in a form opened from another form's lookup field (`for_`, the lookup context).
  static void submit(const LookUpAPIConfiguration& for_, const Form& form,
                     ResultCompletion<SubmitResponse> completionHandler);
  /// Updates the record `withRecordID` of the report `inReportLinkName`: PATCH to the record.
  static void updateRecord(const std::string& withRecordID, const std::string& inReportLinkName, const Form& form,
                           ResultCompletion<SubmitResponse> completionHandler);
  /// Updates several records of a report with the same values: PATCH to the report, the ids in the
  /// body's criteria. The server's answers per record come back reduced to one response.
  static void updateRecords(const std::vector<std::string>& withRecordIDs, const std::string& inReportLinkName,
                            const Form& form, ResultCompletion<SubmitResponse> completionHandler);
  /// Updates one field of one record with the form's value of that field alone.
  static void updateRecord(const std::string& withFieldLinkName, const std::string& forRecordID,
                           const std::string& inReportLinkName, const Form& form,
                           ResultCompletion<SubmitResponse> completionHandler);

  // --- Keeping a form offline ------------------------------------------------------------------

  /// Makes the form available offline (`FormOfflineAPIService`, with a copy of the descriptor and
  /// `isComponent` true for an app section's `Component`) and answers the `OfflineFormService` that
  /// goes on downloading its lookup data, reporting to `delegate` (held weakly once the download
  /// has started), or the error. `uiDetails` is stored with the registration (absent: "").
  static void fetch(const ComponentProtocol& forOffline, const std::optional<std::string>& uiDetails,
                    std::shared_ptr<OfflineFormServiceProtocol> delegate,
                    ResultCompletion<std::shared_ptr<OfflineFormService>> completionHandler);

  /// Drops the advanced-lookup tables left on the device: those the library made and recorded
  /// (`dropAdvancedLookupTables`), never another table whatever its name. Returns at once and
  /// reports nothing; what is not dropped now is found again by a later call.
  static void deleteAdvancedLookupLocalSearchDanglingTables();

  // --- Choices, lookups and CRM fields ---------------------------------------------------------
  // Each runs one lookup request service with the runner. Choice, integration, advanced-search and
  // display-field requests take the form as component and send its own access type
  // (`form.formType`); a report link name is sent as "viewLinkName" and a record id as "ID" only
  // where that mode sends them. A page starts at `fromIndex` (200 options a page; CRM records 50).
  // The operations named in the library's other bindings by their argument labels take the
  // label's words into the name here where two of them would otherwise take the same types.

  /// A page of a field's options.
  static void fetchChoices(const FieldAccessPath& of, const Form& in, std::int64_t fromIndex,
                           ResultCompletion<std::vector<Choice>> completionHandler);
  /// A page of the options that match a typed text ("" as no text).
  static void fetchChoicesForSearchString(const std::string& forSearchString, const FieldAccessPath& of,
                                          const Form& in, std::int64_t fromIndex,
                                          ResultCompletion<std::vector<Choice>> completionHandler);
  /// The same for a form opened from another form's lookup field, with that context.
  static void fetchChoicesForSearchString(const std::string& forSearchString, const FieldAccessPath& of,
                                          const Form& in, std::int64_t fromIndex,
                                          const LookUpAPIConfiguration& lookupAssitant,
                                          ResultCompletion<std::vector<Choice>> completionHandler);
  /// A page for a form opened from a report.
  static void fetchChoicesForReportLinkName(const std::string& forReportLinkName, const FieldAccessPath& of,
                                            const Form& in, std::int64_t fromIndex,
                                            ResultCompletion<std::vector<Choice>> completionHandler);
  static void fetchChoicesForReportLinkName(const std::string& forReportLinkName, const std::string& forSearchString,
                                            const FieldAccessPath& of, const Form& in, std::int64_t fromIndex,
                                            ResultCompletion<std::vector<Choice>> completionHandler);
  /// A page for a record of a report being edited.
  static void fetchChoicesWithRecordID(const std::string& withRecordID, const std::string& forReportLinkName,
                                       const FieldAccessPath& of, const Form& in, std::int64_t fromIndex,
                                       ResultCompletion<std::vector<Choice>> completionHandler);
  static void fetchChoicesWithRecordID(const std::string& withRecordID, const std::string& forReportLinkName,
                                       const std::string& forSearchString, const FieldAccessPath& of,
                                       const Form& in, std::int64_t fromIndex,
                                       ResultCompletion<std::vector<Choice>> completionHandler);

  /// A page of an integration field's records matching the criteria (none: no "searchkey").
  static void fetchChoicesforIntegrationField(const std::vector<IntegrationSearchCriteria>& searchCriteria,
                                              const FieldAccessPath& of, const Form& in, std::int64_t fromIndex,
                                              ResultCompletion<std::vector<Choice>> completionHandler);
  static void fetchChoicesforIntegrationField(const std::string& forReportLinkName,
                                              const std::vector<IntegrationSearchCriteria>& forSearchCriteria,
                                              const FieldAccessPath& of, const Form& in, std::int64_t fromIndex,
                                              ResultCompletion<std::vector<Choice>> completionHandler);
  static void fetchChoicesforIntegrationField(const std::string& withRecordID, const std::string& forReportLinkName,
                                              const std::vector<IntegrationSearchCriteria>& forSearchCriteria,
                                              const FieldAccessPath& of, const Form& in, std::int64_t fromIndex,
                                              ResultCompletion<std::vector<Choice>> completionHandler);

  /// The display columns of a lookup field's advanced search, sorted by display order.
  static void fetchAdvancedLookupDisplayFields(const FieldAccessPath& for_, const Form& in,
                                               ResultCompletion<std::vector<AdvancedLookupDisplayField>> completionHandler);
  static void fetchAdvancedLookupDisplayFields(const FieldAccessPath& for_, const Form& in,
                                               const LookUpAPIConfiguration& lookupAssistant,
                                               ResultCompletion<std::vector<AdvancedLookupDisplayField>> completionHandler);
  static void fetchAdvancedLookupDisplayFields(const std::string& withRecordID, const std::string& forReportLinkName,
                                               const FieldAccessPath& fieldAccessPath, const Form& in,
                                               ResultCompletion<std::vector<AdvancedLookupDisplayField>> completionHandler);
  static void fetchAdvancedLookupDisplayFields(const std::string& forReportLinkName,
                                               const FieldAccessPath& fieldAccessPath, const Form& in,
                                               ResultCompletion<std::vector<AdvancedLookupDisplayField>> completionHandler);

  /// A page of an advanced-lookup search; each option's text joins its display columns.
  static void fetchChoicesForAdvancedSearch(const std::vector<IntegrationSearchCriteria>& criteria,
                                            const FieldAccessPath& of, const Form& in, std::int64_t fromIndex,
                                            const std::vector<AdvancedLookupDisplayField>& displayCriteria,
                                            ResultCompletion<std::vector<Choice>> completionHandler);
  static void fetchChoicesForAdvancedSearch(const std::vector<IntegrationSearchCriteria>& criteria,
                                            const std::string& reportLinkName, const FieldAccessPath& of,
                                            const Form& in, std::int64_t fromIndex,
                                            const std::vector<AdvancedLookupDisplayField>& displayCriteria,
                                            ResultCompletion<std::vector<Choice>> completionHandler);
  static void fetchChoicesForAdvancedSearch(const std::vector<IntegrationSearchCriteria>& criteria,
                                            const std::string& reportLinkName, const std::string& recordID,
                                            const FieldAccessPath& of, const Form& in, std::int64_t fromIndex,
                                            const std::vector<AdvancedLookupDisplayField>& displayCriteria,
                                            ResultCompletion<std::vector<Choice>> completionHandler);
  static void fetchChoicesForAdvancedSearch(const std::vector<IntegrationSearchCriteria>& criteria,
                                            const FieldAccessPath& of, const Form& in, std::int64_t fromIndex,
                                            const std::vector<AdvancedLookupDisplayField>& displayCriteria,
                                            const LookUpAPIConfiguration& lookupAssitant,
                                            ResultCompletion<std::vector<Choice>> completionHandler);

  /// A page of a CRM field's records (`withComponentId` the field's component id).
  static void fetchChoicesFromCRMForm(const std::string& withComponentId, std::int64_t fromIndex,
                                      const FormInfo& formInfo, ModuleType moduleType,
                                      ResultCompletion<std::vector<CRMFieldValue>> completionHandler);
  static void fetchChoicesFromCRMForm(const std::string& forSearchString, const std::string& withComponentId,
                                      std::int64_t fromIndex, const FormInfo& formInfo, ModuleType moduleType,
                                      ResultCompletion<std::vector<CRMFieldValue>> completionHandler);
  /// One CRM record by its id, relayed by the platform.
  static void fetchDetailsForCRMField(const std::string& forComponentId, const FormInfo& formInfo,
                                      ModuleType moduleType, const std::string& crmId,
                                      ResultCompletion<std::vector<CRMFieldValue>> completionHandler);
  /// One CRM record's details from the CRM server (`MintaraConfiguration::crmURL`, https only).
  /// Without a usable one: `CommonError::requestError(invalidURL)`, nothing sent.
  static void fetchDetailsForCRMField(ModuleType using_, const std::string& crmId,
                                      ResultCompletion<CRMFieldValue> completionHandler);

  /// Clears the choices of the lookups that depend on the changed field (`DynamicPickListService`);
  /// the screen (held until the last report is queued) hears each dependent's run and then the
  /// changed field's run finished and chain complete, on the main queue. Returns at once.
  static void executeDynamicPickList(const FieldAccessPath& for_, const Form& in,
                                     std::shared_ptr<FormOnUserInputResponseProtocol> delegate);

  // --- Advanced-lookup data kept on the device ---------------------------------------------------
  // Searches and clean-up of the rows kept for a form's advanced-lookup fields (omcore/lookup,
  // AdvancedLookupLocalSearch.h) in the shared database. A search that cannot run answers [].

  /// Searches the rows kept for `fieldAccessPath` of the form instance `formUniqueIdentifier`
  /// (`fetchChoicesFromSearchCriteria`), one display line per row.
  static void localSearchChoice(const ComponentProtocol& component, const FieldAccessPath& fieldAccessPath,
                                const std::vector<IntegrationSearchCriteria>& criteria,
                                const std::vector<AdvancedLookupDisplayField>& displayCriteria,
                                const std::string& formUniqueIdentifier,
                                ResultCompletion<std::vector<Choice>> completionHandler);
  /// Searches the field's lookup-data table of a form kept offline
  /// (`fetchChoicesFromSearchCriteriaOffline`). A field without such a table
  /// (`DynamicLookupTableName::forField`) fails with `FormError::offlineError("Invalid Table
  /// Name")` at once, inside this call and on the caller's thread; no database is touched.
  static void offlineAdvanceLookupSearch(const Form& form, const FieldAccessPath& fieldAccessPath,
                                         const std::vector<IntegrationSearchCriteria>& criteria,
                                         const std::vector<AdvancedLookupDisplayField>& displayCriteria,
                                         ResultCompletion<std::vector<Choice>> completionHandler);
  /// The display fields the offline download kept for the field (read under the empty identifier);
  /// `FormError::parsingError("Invalid Data")` when none were kept.
  static void offlineAdvanceLookupDisplayFields(const FieldAccessPath& for_, const Form& form,
                                                ResultCompletion<std::vector<AdvancedLookupDisplayField>> completionHandler);
  /// Drops the rows kept for the field of this form instance (`Form::getUniqueID()`); true once
  /// done, a failure otherwise (never false).
  static void deleteAdvancedLookupLocalSearchDB(const FieldAccessPath& for_, const Form& form,
                                                ResultCompletion<bool> completionHandler);

  // --- Files of form fields and records ---------------------------------------------------------
  // Each runs one media service with the runner. An upload sends `media` or `image` as it is, named
  // `withFileName`, into the field `for_` of `form`, in the form's own access type
  // (`MediaUploadAPIServiceV2`): a report link name goes as "viewLinkName" and a record id as "ID"
  // only where that mode sends them; an image's annotations (`with`, a JSON object; an empty one
  // still goes) are sent with the field's name. `delegate` (held weakly) hears the fraction sent
  // while the bytes go out, on the transport's queue, not the main queue. A reply that is no
  // stored file fails with `FormError::parsingError("An error occurred.")`; transport failures
  // come as the transport maps them. A file over the host's upload limit
  // (`MediaUploadAPIServiceV2::setMaximumFileSize`, none by default) fails with `UploadSizeError`,
  // nothing sent. A download reads the file's path from the field's value in
  // `form` (`MediaDownloadAPIServiceV2`): none fails with `FormError::mediaError("", "No source Path
  // found")`, nothing sent; any failed transfer or error page with `FormError::mediaError("",
  // "Invalid response")`.

  static void upload(const Data& media, const std::string& withFileName, const FieldAccessPath& for_,
                     const Form& form, ResultCompletion<FileUploadResponse> completionHandler);
  static void upload(const std::string& forReportLinkName, const Data& media, const std::string& withFileName,
                     const FieldAccessPath& for_, const Form& form,
                     ResultCompletion<FileUploadResponse> completionHandler);
  static void upload(const std::string& withRecordID, const std::string& forReportLinkName, const Data& media,
                     const std::string& withFileName, const FieldAccessPath& for_, const Form& form,
                     ResultCompletion<FileUploadResponse> completionHandler);
  static void upload(const Data& image, const std::string& withFileName, const FieldAccessPath& for_,
                     const JSONDictionary& with, const Form& form, ResultCompletion<FileUploadResponse> completionHandler);
  static void upload(const std::string& forReportLinkName, const Data& image, const std::string& withFileName,
                     const FieldAccessPath& for_, const JSONDictionary& with, const Form& form,
                     ResultCompletion<FileUploadResponse> completionHandler);
  static void upload(const std::string& withRecordID, const std::string& forReportLinkName, const Data& image,
                     const std::string& withFileName, const FieldAccessPath& for_, const JSONDictionary& with, const Form& form,
                     ResultCompletion<FileUploadResponse> completionHandler);
  static void upload(const Data& media, const std::string& withFileName, const FieldAccessPath& for_,
                     const Form& form, std::shared_ptr<FormUploadResponseProtocol> delegate,
                     ResultCompletion<FileUploadResponse> completionHandler);
  static void upload(const Data& media, const std::string& withFileName, const FieldAccessPath& for_,
                     const Form& form, const LookUpAPIConfiguration& lookUpAssistant,
                     std::shared_ptr<FormUploadResponseProtocol> delegate,
                     ResultCompletion<FileUploadResponse> completionHandler);
  static void upload(const std::string& forReportLinkName, const Data& media, const std::string& withFileName,
                     const FieldAccessPath& for_, const Form& form,
                     std::shared_ptr<FormUploadResponseProtocol> delegate,
                     ResultCompletion<FileUploadResponse> completionHandler);
  static void upload(const std::string& withRecordID, const std::string& forReportLinkName, const Data& media,
                     const std::string& withFileName, const FieldAccessPath& for_, const Form& form,
                     std::shared_ptr<FormUploadResponseProtocol> delegate,
                     ResultCompletion<FileUploadResponse> completionHandler);
  static void upload(const Data& image, const std::string& withFileName, const FieldAccessPath& for_,
                     const JSONDictionary& with, const Form& form, std::shared_ptr<FormUploadResponseProtocol> delegate,
                     ResultCompletion<FileUploadResponse> completionHandler);
  static void upload(const Data& image, const std::string& withFileName, const FieldAccessPath& for_,
                     const JSONDictionary& with, const Form& form, const LookUpAPIConfiguration& lookUpAssistant,
                     std::shared_ptr<FormUploadResponseProtocol> delegate,
                     ResultCompletion<FileUploadResponse> completionHandler);
  static void upload(const std::string& forReportLinkName, const Data& image, const std::string& withFileName,
                     const FieldAccessPath& for_, const JSONDictionary& with, const Form& form,
                     std::shared_ptr<FormUploadResponseProtocol> delegate,
                     ResultCompletion<FileUploadResponse> completionHandler);
  static void upload(const std::string& withRecordID, const std::string& forReportLinkName, const Data& image,
                     const std::string& withFileName, const FieldAccessPath& for_, const JSONDictionary& with, const Form& form,
                     std::shared_ptr<FormUploadResponseProtocol> delegate,
                     ResultCompletion<FileUploadResponse> completionHandler);

  /// The upload of a file that lies on disk, sent from the file: its bytes are read while they go
  /// out, never all in memory, so a file of any size costs a read buffer. Otherwise as the uploads
  /// above (`forReportLinkName` and `withRecordID` where the form's mode sends them; the delegate
  /// hears the fraction sent, with empty `data`). A file that cannot be read fails with `FileError`
  /// and one over the host's limit (`MediaUploadAPIServiceV2::setMaximumFileSize`) with
  /// `UploadSizeError`, both before anything is sent; a file that changes while it is sent fails
  /// with a `URLError` (`fileDoesNotExist`, `cannotOpenFile`).
  static void uploadFile(const std::filesystem::path& fileAt, const std::string& withFileName,
                         const FieldAccessPath& for_, const Form& form,
                         const std::optional<std::string>& forReportLinkName,
                         const std::optional<std::string>& withRecordID,
                         std::shared_ptr<FormUploadResponseProtocol> delegate,
                         ResultCompletion<FileUploadResponse> completionHandler);

  /// The file the field `with` of the record `recordId` of report `forReportLinkName` holds.
  static void download(const std::string& forReportLinkName, const std::string& recordId, const FieldAccessPath& with,
                       const Form& form, ResultCompletion<Data> completionHandler);
  /// An annotated image: its drawing, then the image without it.
  static void downloadAnnotatedImage(const std::string& forReportLinkName, const std::string& recordId,
                                     const FieldAccessPath& with, const Form& form,
                                     ResultCompletion<AnnotatedResponse> completionHandler);

  // --- AR assets of an AR field ------------------------------------------------------------------
  // Each runs one AR service (omcore/media, ARFormAssetServices.h) for the field `with` of `form`,
  // in the context the form was opened in: on its own, from a report (`forReportLinkName`,
  // `reportLinkName`), for a record of one (and `recordId`) or from a lookup field
  // (`lookupAssistant`); the form's access type decides which of them are sent. `cacherDelegate`
  // (held weakly) unpacks the downloaded archives for the AR cache. Sets, markers and files
  // already on the device answer without a request; transport, status and reply failures come
  // as the service reports them.

  static void fetchARSets(const Form& form, const FieldAccessPath& with,
                          ResultCompletion<std::vector<ARSet>> completionHandler);
  static void fetchARSets(const std::string& forReportLinkName, const FieldAccessPath& with, const Form& form,
                          ResultCompletion<std::vector<ARSet>> completionHandler);
  static void fetchARSets(const std::string& forReportLinkName, const std::string& recordId,
                          const FieldAccessPath& with, const Form& form,
                          ResultCompletion<std::vector<ARSet>> completionHandler);
  static void fetchARSets(const Form& form, const FieldAccessPath& with, const LookUpAPIConfiguration& lookupAssistant,
                          ResultCompletion<std::vector<ARSet>> completionHandler);

  static void downloadARMarkers(const Form& form, const FieldAccessPath& with,
                                std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                ResultCompletion<ARMarkerMap> completionHandler);
  static void downloadARMarkers(const std::string& forReportLinkName, const FieldAccessPath& with, const Form& form,
                                std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                ResultCompletion<ARMarkerMap> completionHandler);
  static void downloadARMarkers(const std::string& forReportLinkName, const std::string& recordId,
                                const FieldAccessPath& with, const Form& form,
                                std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                ResultCompletion<ARMarkerMap> completionHandler);
  static void downloadARMarkers(const Form& form, const FieldAccessPath& with,
                                const LookUpAPIConfiguration& lookupAssistant,
                                std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                ResultCompletion<ARMarkerMap> completionHandler);

  static void downloadARModelThumbnail(const std::string& forFilePath, const FieldAccessPath& with, const Form& form,
                                       ResultCompletion<Data> completionHandler);
  static void downloadARModelThumbnail(const std::string& forFilePath, const std::string& reportLinkName,
                                       const FieldAccessPath& with, const Form& form,
                                       ResultCompletion<Data> completionHandler);
  static void downloadARModelThumbnail(const std::string& forFilePath, const std::string& reportLinkName,
                                       const std::string& recordId, const FieldAccessPath& with, const Form& form,
                                       ResultCompletion<Data> completionHandler);
  static void downloadARModelThumbnail(const std::string& forFilePath, const FieldAccessPath& with, const Form& form,
                                       const LookUpAPIConfiguration& lookupAssistant,
                                       ResultCompletion<Data> completionHandler);

  static void downloadARModelAsset(const ARModel& forModel, const FieldAccessPath& with, const Form& form,
                                   std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                   ResultCompletion<Data> completionHandler);
  static void downloadARModelAsset(const ARModel& forModel, const std::string& reportLinkName,
                                   const FieldAccessPath& with, const Form& form,
                                   std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                   ResultCompletion<Data> completionHandler);
  static void downloadARModelAsset(const ARModel& forModel, const std::string& reportLinkName,
                                   const std::string& recordId, const FieldAccessPath& with, const Form& form,
                                   std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                   ResultCompletion<Data> completionHandler);
  static void downloadARModelAsset(const ARModel& forModel, const FieldAccessPath& with, const Form& form,
                                   const LookUpAPIConfiguration& lookupAssistant,
                                   std::shared_ptr<ARCacherDelegate> cacherDelegate,
                                   ResultCompletion<Data> completionHandler);
};

}  // namespace omcore
