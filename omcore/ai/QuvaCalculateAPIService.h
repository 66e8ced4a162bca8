#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"

namespace omcore {

/// How the calculation path names the AI field: its link name, and for a field of a subform row
/// the subform's link name (the path's segment is then the two names joined by ".").
struct OMCORE_API QuvaFieldName {
  std::string fieldLinkName;
  std::optional<std::string> subFormLinkName;
};

/// One AI-field calculation: POST "api/v2/<workspace>/<app>/form/<form>/field/<segment>/quvacalculate"
/// with the dependent fields' values as a JSON body, answered with a script reply that sets the AI
/// field. The reply is read by the script-reply adapter as a run of type `quva` from the origin
/// "ORVO-QUVA", which hands its change set to the host's screen itself.
///
/// The host's screen (held weakly) hears, each call on the main queue: `sorlaStarted` once the
/// request has been started, then `applyChangeSet` from the reply's run, then `sorlaFinished`,
/// with the error when the request, the reply or its reading failed (the usage limit's reply is
/// `FormError::quvaAPIUsageLimitError`, carrying its model). A screen that is gone is not called.
/// The service is sent by its caller (`execute()`), not through the generic runner.
class OMCORE_API QuvaCalculateAPIService {
 public:
  using ResultType = WorkFlowChangeSet;

  /// `rowNumber` is the row's 0-based position in the subform (sent as "rowNumber" = position + 1);
  /// `modelID` names the model of a model run ("model_id", after "rowNumber"); `bodyParams` is the
  /// body (`QuvaUtils::createParametes`). `formAccessType` is accepted and not used. `depth` counts
  /// the follow-up levels above this run, so that replies that keep setting fields stop.
  QuvaCalculateAPIService(Form form, std::shared_ptr<const ComponentProtocol> component,
                          FieldAccessPath fieldAccessPath, std::optional<std::string> modelID,
                          QuvaFieldName quvaFieldName, std::optional<std::int64_t> rowNumber, JSON bodyParams,
                          FormAccessType formAccessType, std::weak_ptr<FormOnUserInputResponseProtocol> delegate,
                          int depth = 0);

  /// Sends the request; the change set that the reply's run gives, or its error.
  Promise<WorkFlowChangeSet> execute() const;

  /// The request as it will be sent.
  Request customUrlRequest;
  /// The form the reply is applied to.
  Form form;
  std::shared_ptr<const ComponentProtocol> component;
  /// The path the screen is told of: the field whose change started the run.
  FieldAccessPath fieldAccessPath;
  std::weak_ptr<FormOnUserInputResponseProtocol> delegate;
  int depth = 0;
};

}  // namespace omcore
