#pragma once

#include <memory>
#include <optional>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"

namespace omcore {

/// What an opened form's on-load run is told: the component that names its path, the mode, the
/// record and report, the lookup context, and the host's screen (held weakly).
struct OMCORE_API FormOnLoadContext {
  std::shared_ptr<const ComponentProtocol> component;
  FormAccessType formAccessType = FormAccessType::liveForm;
  std::string recordLinkID;
  std::string reportLinkName;
  std::optional<LookUpAPIConfiguration> lookupAssistant;
  std::weak_ptr<FormOnUserInputResponseProtocol> delegate;
};

/// Opening a parsed form before the host sees it: its on-device rules, then its on-load script.
struct OMCORE_API FormOpenFlow {
  FormOpenFlow() = delete;

  /// A change set without entries whose altered form is `form`.
  static WorkFlowChangeSet emptyChangeSet(const Form& form);

  /// - A form with an on-load script: its rules run at once (`executeFieldActions`, not an
  ///   initial run) and only their altered form goes on; the on-load request carries that form.
  ///   The screen is looked up once, here: alive, the run reports to it (`asyncExecute`) and a
  ///   failed run rejects with `CommonError::networkError(invalidResponse)`; gone or never given,
  ///   the run goes without it (`execute`) and a failed run gives the form-level alert.
  /// - A form with rules and no on-load script: the rules' change set, nothing sent.
  /// - Neither: `emptyChangeSet(form)`, nothing sent.
  static Promise<WorkFlowChangeSet> open(const Form& form, const FormOnLoadContext& context);
};

}  // namespace omcore
