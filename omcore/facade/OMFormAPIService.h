#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/FormInfo.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/core/Result.h"
#include "omcore/form/model/Button.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/platform/Export.h"
#include "omcore/reference/AddressElements.h"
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
};

}  // namespace omcore
