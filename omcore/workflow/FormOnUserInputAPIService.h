#pragma once

#include <memory>
#include <optional>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"

namespace omcore {

/// One run of a field's on-user-input script or formula: POST
/// "api/v2/<workspace>/<app>/form/<form>/field/<field>/onuserinput" (a formula: "calculateformula")
/// with the form's values ({"data": field JSON with formula fields, "ID": the record id when not
/// empty}), 120 s time-out, no retry; the reply goes through the script adapter with the field as
/// the run's origin.
///
/// The query names the mode: "formAccessType" (its raw value); for a form added from a report or
/// bulk edited "id_required" "true" and "viewLinkName"; for an edit the same and "ID"; for a form
/// opened from a lookup the lookup context's items with the two script-only ones. A field of a
/// subform row is "<subform>.<field>" in the path, each name its own encoded segment, and the row
/// goes first in the query: "rowNumber" (its position + 1) and "rowSeqID" ("<entry id>_<n>" for a
/// row the server holds, "t::row_<n>" otherwise), neither when the row is not found.
///
/// The host's screen hears, each on the main queue from a work item of its own, never inside the
/// call: `sorlaStarted` once the request is under way, the run's own calls (those of the script
/// adapter and interpreter), then `sorlaFinished` with the run's failure (none on success), all
/// with the service's path and tag. A service object runs once.
class OMCORE_API FormOnUserInputAPIService {
 public:
  /// The time-out of a script request, in seconds.
  static constexpr double kScriptTimeout = 120;

  /// A field of the main form. `workFlowType` forces the run's type (the initial formulas);
  /// otherwise it is `formula` for a formula and `onUserInput` else. `depth` counts the follow-up
  /// levels above this run (0 for the host's event).
  FormOnUserInputAPIService(Form form, std::shared_ptr<const ComponentProtocol> component,
                            const std::string& executingFieldName, FormAccessType formAccessType, bool isFormula,
                            std::string recordLinkID, std::string reportLinkName,
                            std::optional<LookUpAPIConfiguration> lookupAssistant,
                            std::weak_ptr<FormOnUserInputResponseProtocol> delegate,
                            std::optional<std::string> tagId, std::optional<WorkFlowType> workFlowType = std::nullopt,
                            int depth = 0);

  /// The field `executingFieldName` of the row `entryId` of the subform `subFormFieldName`.
  FormOnUserInputAPIService(Form form, std::shared_ptr<const ComponentProtocol> component,
                            const std::string& subFormFieldName, const std::string& executingFieldName,
                            const std::string& entryId, FormAccessType formAccessType, bool isFormula,
                            std::string recordLinkID, std::string reportLinkName,
                            std::optional<LookUpAPIConfiguration> lookupAssistant,
                            std::weak_ptr<FormOnUserInputResponseProtocol> delegate,
                            std::optional<std::string> tagId, std::optional<WorkFlowType> workFlowType = std::nullopt,
                            int depth = 0);

  /// Sends the request and answers the run's change set (the interpreter's, with its follow-ups
  /// merged), or the failure of the transport, the reply or the envelope. `sorlaFinished` has been
  /// posted to the screen before the promise settles.
  Promise<WorkFlowChangeSet> executeChain() const;

  /// The request as it will be sent.
  Request customUrlRequest;
  Form form;
  std::weak_ptr<FormOnUserInputResponseProtocol> interactorDelegate;
  std::shared_ptr<const ComponentProtocol> component;
  FieldAccessPath fieldAccessPath;
  WorkFlowType workFlowType = WorkFlowType::onUserInput;
  std::string recordLinkID;
  std::string reportLinkName;
  std::optional<LookUpAPIConfiguration> lookupAssistant;
  std::optional<std::string> tagId;
  int depth = 0;

 private:
  // Both public constructors build their request from their arguments and then come here. The
  // values arrive as references, so nothing is moved from until every argument has been read.
  FormOnUserInputAPIService(Request request, Form&& form, std::shared_ptr<const ComponentProtocol>&& component,
                            FieldAccessPath fieldAccessPath, WorkFlowType workFlowType, std::string&& recordLinkID,
                            std::string&& reportLinkName, std::optional<LookUpAPIConfiguration>&& lookupAssistant,
                            std::weak_ptr<FormOnUserInputResponseProtocol>&& delegate,
                            std::optional<std::string>&& tagId, int depth);
};

}  // namespace omcore
