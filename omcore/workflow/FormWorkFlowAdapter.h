#pragma once

#include <memory>
#include <optional>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"

namespace omcore {

/// Joins a form-script request to the reply envelope: the reply body is read as JSON on a
/// background queue, the run's controller is built from the arguments (the form as it is at the
/// call) and the envelope runs on it. Nothing reaches the delegate from here; the envelope and the
/// interpreter call it on the main queue.
struct OMCORE_API FormWorkFlowAdapter {
  FormWorkFlowAdapter() = delete;

  /// The reply body as a JSON object. A body that is not JSON fails with the JSON reader's error
  /// (`ResponseError::invalidJSON`); JSON that is no object (a list, a number, a text) fails with
  /// `FormError::parsingError("Sorla Parsing Error")`; a failed body keeps its error.
  static Promise<JSON> executeSorlaWorkFlow(const Promise<Data>& for_);

  /// A run that reports to the host's screen: the controller holds `delegate` weakly and starts
  /// from `originFieldAccessPath`. `depth` counts the follow-up levels above this run.
  static Promise<WorkFlowChangeSet> executeSorlaWorkFlowChain(
      const Promise<Data>& for_, const Form& with, WorkFlowType while_, std::optional<std::string> recordLinkID,
      std::optional<std::string> reportLinkName, std::optional<LookUpAPIConfiguration> lookupAssistant,
      std::shared_ptr<const ComponentProtocol> component, std::weak_ptr<FormOnUserInputResponseProtocol> delegate,
      FieldAccessPath originFieldAccessPath, int depth = 0);

  /// The same run without a screen; the origin path given is not used, the controller's is
  /// "ORVO-NO-DELEGATE".
  static Promise<WorkFlowChangeSet> executeSorlaWorkFlowActions(
      const Promise<Data>& for_, const Form& with, WorkFlowType while_, std::optional<std::string> recordLinkID,
      std::optional<std::string> reportLinkName, std::optional<LookUpAPIConfiguration> lookupAssistant,
      std::shared_ptr<const ComponentProtocol> component, const FieldAccessPath& originFieldAccessPath,
      int depth = 0);
};

}  // namespace omcore
