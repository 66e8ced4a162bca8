#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "omcore/core/Request.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"

namespace omcore {

/// One run of a subform's row script: POST "api/v2/<workspace>/<app>/form/<form>/field/<subform>/addrow"
/// (or "deleterow") with the form's values ({"data": field JSON with formula fields, "ID": the
/// record id when not empty}); the reply runs through the script adapter with the form as its own
/// component and the origin "ORVO-SUBFORM-ROW-ACTION". A row run answers its own change set at
/// once; the follow-ups its tasks start report to the screen themselves.
///
/// Query, in order: the lookup context's items (a `lookupForm` with a context); "formAccessType"
/// (none for a `lookupForm` without a context); "rowNumber" and "rowSeqID"; "viewLinkName" (a
/// form added from a report or bulk edited, given a report; an edit given both a report and a
/// record) and "ID" (an edit given both).
class OMCORE_API SubFormAPIService {
 public:
  using ResultType = WorkFlowChangeSet;

  /// After a row was added as the subform's last row: "rowNumber" the row count, "rowSeqID"
  /// "t::row_<count>"; neither when the form has no such subform.
  SubFormAPIService(Form onAdd, const std::string& subFormLinkName, std::optional<std::string> recordLinkId,
                    std::optional<std::string> reportLinkName, std::optional<LookUpAPIConfiguration> lookupAssistant,
                    std::weak_ptr<FormOnUserInputResponseProtocol> delegate);

  /// Before the row at the 0-based `rowNumber` goes: "rowNumber" n = rowNumber + 1, "rowSeqID"
  /// "<entry id>_<n>" for a row the server holds, else "t::row_<n>". The body is the form as
  /// given; the service's own copy marks that row deleted. A negative `rowNumber` fails the run
  /// with `RequestError::invalidRequest`, nothing sent.
  SubFormAPIService(Form onDelete, const std::string& subFormLinkName, std::int64_t rowNumber,
                    std::optional<std::string> recordLinkId, std::optional<std::string> reportLinkName,
                    std::optional<LookUpAPIConfiguration> lookupAssistant,
                    std::weak_ptr<FormOnUserInputResponseProtocol> delegate);

  Promise<WorkFlowChangeSet> execute() const;

  Request customUrlRequest;
  Form form;
  std::optional<std::string> recordLinkId;
  std::optional<std::string> reportLinkName;
  std::optional<LookUpAPIConfiguration> lookupAssistant;
  WorkFlowType workFlowType = WorkFlowType::onAddRow;
  std::weak_ptr<FormOnUserInputResponseProtocol> delegate;

  /// The request and the form a row run keeps, as the constructors work them out.
  struct Prepared {
    Request request;
    Form form;
  };

 private:
  SubFormAPIService(Prepared prepared, std::optional<std::string> recordLinkId,
                    std::optional<std::string> reportLinkName, std::optional<LookUpAPIConfiguration> lookupAssistant,
                    WorkFlowType workFlowType, std::weak_ptr<FormOnUserInputResponseProtocol> delegate);
};

}  // namespace omcore
