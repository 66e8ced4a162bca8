#pragma once

#include <memory>
#include <optional>
#include <string>

#include "omcore/platform/Export.h"
#include "omcore/workflow/WorkFlowFollowUps.h"

namespace omcore {

/// The AI runs as the script-reply interpreter's follow-ups. Each AI run is this layer's own; the
/// other follow-ups (chained scripts, select-all fetches, the clearing of dependent lookups) go to
/// the follow-ups that were installed before (`next`), and without those they fail with
/// `RequestError::invalidRequest`, as they would with nothing installed.
///
/// An awaited AI run (`awaited` true) computes, on the form the interpreter holds, every AI field
/// that depends on the field, merged as `QuvaUtils::executeAllQuvaAPI` merges; for a main-form
/// field changed by a value task (set value or one of the four choice selections) the field's
/// on-user-input script then runs, one level deeper, on the form that holds the AI values, and its
/// paths, task kinds and form-level tasks follow the AI ones (its failure is listed in
/// `followUpErrors`). A subform row's cell runs the AI fields alone. The promise is never rejected.
/// A detached run (`awaited` false) only starts `QuvaUtils::checkQuvaReturnChangeSet`; its results
/// reach the host's screen alone.
class OMCORE_API AIWorkFlowFollowUps final : public ChainedWorkFlowFollowUps {
 public:
  explicit AIWorkFlowFollowUps(std::shared_ptr<WorkFlowFollowUps> next = nullptr);

  Promise<WorkFlowChangeSet> aiRun(const FormWorkFlowController& controller, const Form& form,
                                   const std::optional<std::string>& recordLinkID, const FieldAccessPath& field,
                                   FieldTaskType taskType, WorkFlowType workFlowType, bool awaited,
                                   int depth) override;
};

/// Installs the AI runs into the script-reply interpreter's follow-ups, in front of the follow-ups
/// installed now; when the installed ones carry the AI runs already, nothing changes.
/// `Mintara::configure` calls it after the other layers have installed theirs; a host that runs
/// form scripts without configuring the library calls it once itself.
OMCORE_API void installAIIntoWorkFlow();

}  // namespace omcore
