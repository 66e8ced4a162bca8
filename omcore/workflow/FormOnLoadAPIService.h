#pragma once

#include <memory>
#include <optional>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"

namespace omcore {

/// One run of a form's on-load script: POST "api/v2/<workspace>/<app>/form/<form>/onload" with the
/// form's values ({"data": field JSON, "ID": the record id when there is one}), answered with a
/// task list that the script-reply adapter turns into the change set the host first shows.
///
/// The query names the mode the form was opened in: "formAccessType" (its raw value); for a form
/// added from a report or bulk edited "id_required" "true" and "viewLinkName"; for an edit the
/// same and "ID"; for a form opened from a lookup the lookup context's items (without the two
/// script-only ones). Empty texts are sent as they are.
///
/// A service object runs once: exactly one of `execute()` and `asyncExecute()` is called.
class OMCORE_API FormOnLoadAPIService {
 public:
  using ResultType = WorkFlowChangeSet;

  /// The text of the form-level alert of a run that failed without a screen.
  static constexpr std::string_view kFailureAlert = "An error occurred.";

  /// `component` names the path and gives the environment; the callers pass the form's
  /// descriptor (or the form itself). `formAccessType` shapes the query only.
  FormOnLoadAPIService(Form form, std::shared_ptr<const ComponentProtocol> component, FormAccessType formAccessType,
                       std::string recordLinkID, std::string reportLinkName,
                       std::optional<LookUpAPIConfiguration> lookupAssistant,
                       std::weak_ptr<FormOnUserInputResponseProtocol> delegate = {});

  /// The run without the host's screen. Never rejected: any failure on the way (transport, a
  /// reply that does not read, the interpreter) gives `alertChangeSet(form)`. A script error meant
  /// for the user arrives as the envelope's error change set.
  Promise<WorkFlowChangeSet> execute() const;

  /// The run that reports to the host's screen (delegate calls on the main queue) and follows the
  /// scripts its tasks start. Any failure rejects with `CommonError::networkError(invalidResponse)`.
  /// When the screen is gone by the time the reply is read, the run settles as `execute()` does:
  /// the host still gets its form.
  Promise<WorkFlowChangeSet> asyncExecute() const;

  /// The change set of a failed run without a screen: no entries, the one form-level task
  /// `alert`, and `form` with `alertMessages` replaced by `kFailureAlert` alone.
  static WorkFlowChangeSet alertChangeSet(const Form& form);

  /// The request as it will be sent.
  Request customUrlRequest;
  Form form;
  std::string recordLinkID;
  std::string reportLinkName;
  WorkFlowType workFlowType = WorkFlowType::onLoad;
  std::shared_ptr<const ComponentProtocol> component;
  std::optional<LookUpAPIConfiguration> lookupAssistant;
  std::weak_ptr<FormOnUserInputResponseProtocol> delegate;

 private:
  Promise<WorkFlowChangeSet> runWithoutScreen(const Promise<Data>& reply) const;
  Promise<Data> send() const;
};

}  // namespace omcore
