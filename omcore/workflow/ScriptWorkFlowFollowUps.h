#pragma once

#include <memory>
#include <optional>
#include <string>

#include "omcore/platform/Export.h"
#include "omcore/workflow/WorkFlowFollowUps.h"

namespace omcore {

/// The chained script runs as the task-list interpreter's follow-ups: a field a task set runs its
/// on-user-input script or formula (`FormWorkFlowController::userInputChain` for a main-form
/// field, `userInputSubFormChain` for a row's cell, with the controller's component) one level
/// deeper. Composite paths are refused with `RequestError::invalidRequest`, nothing sent. The
/// other follow-ups go to the ones installed before (`next`); without those they are refused as
/// with nothing installed.
class OMCORE_API ScriptWorkFlowFollowUps final : public ChainedWorkFlowFollowUps {
 public:
  explicit ScriptWorkFlowFollowUps(std::shared_ptr<WorkFlowFollowUps> next = nullptr);

  Promise<WorkFlowChangeSet> userInputChain(const FormWorkFlowController& controller, const Form& form,
                                            const std::optional<std::string>& recordLinkID,
                                            const FieldAccessPath& field, bool isFormula, int depth) override;
};

/// Installs the script runs of this layer: the chained runs into the interpreter's follow-ups (in
/// front of what is installed, unless the chained runs are installed already) and the initial
/// formula requests into the form reader (`installFormLayerParsers`). `Mintara::configure` calls
/// it before the AI runs go in front; a host that runs scripts without configuring the library
/// calls it once itself.
OMCORE_API void installScriptsIntoWorkFlow();

}  // namespace omcore
