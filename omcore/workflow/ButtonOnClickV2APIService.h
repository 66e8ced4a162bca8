#pragma once

#include "omcore/core/Request.h"
#include "omcore/form/model/Button.h"
#include "omcore/form/model/Form.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/WorkFlowChangeSet.h"

namespace omcore {

/// One tap of a form button with a script: POST
/// "api/v2/<workspace>/<app>/form/<form>/button/<button>/execute" with the form's values ({"data":
/// field JSON with formula fields}, never "ID"), no query items of its own whatever the form's
/// mode, the default time-out, no retry. The reply runs through the script adapter with no screen
/// (origin "ORVO-BUTTON-ONCLICK", the form as its own component); the run waits for the follow-ups
/// its tasks start. Whether the button says it has a script is not looked at.
class OMCORE_API ButtonOnClickV2APIService {
 public:
  using ResultType = WorkFlowChangeSet;

  ButtonOnClickV2APIService(Form form, const Button& button);

  /// The run's change set; rejected with the transport's, the reply's or the envelope's failure. A
  /// script error meant for the user is a change set (form-level `error`, the form's
  /// `errorMessage`).
  Promise<WorkFlowChangeSet> execute() const;

  Request customUrlRequest;
  Form form;
};

}  // namespace omcore
