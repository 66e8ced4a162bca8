#pragma once

#include <optional>
#include <string>

#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/rules/WorkFlowChangeSet.h"

namespace omcore {

/// What the host's form screen hears from the form scripts it starts. The framework holds it
/// weakly (a `std::weak_ptr`), never keeps the screen alive, and calls every requirement on the
/// main queue from a work item of its own, never inside the call that started the run; the weak
/// reference is loaded afresh in each work item and the call is skipped when the screen is gone.
/// The host may therefore touch its screen in every one of them, `currentForm()` included.
class OMCORE_API FormOnUserInputResponseProtocol {
 public:
  virtual ~FormOnUserInputResponseProtocol();

  /// A change set to show: a run's own changes, a script error meant for the user, or the result
  /// of a select-all or AI run.
  ///
  /// What a server script put there is the script author's text, not the app's, and the host shows
  /// it as such:
  /// - the altered form's `openURL` tasks (one per open-URL task, in task order): open only
  ///   targets whose scheme is http, https, mailto or tel, and platform links (`OpenUrlType` other
  ///   than unknown); never run the text of a script link ("javascript:" and the like), whatever
  ///   the window type says;
  /// - a field's `errorMessage` (a field alert): show it as plain text, never as markup. Only the
  ///   exact marks "<strong>" and "</strong>" are removed; any other tag stays in the text as
  ///   typed, and so does the form's `errorMessage` and its alert texts.
  virtual void applyChangeSet(const WorkFlowChangeSet& changeSet) = 0;
  /// A script request for the field has been sent.
  virtual void sorlaStarted(const FieldAccessPath& fieldAccessPath, const std::optional<std::string>& tagId) = 0;
  /// A script run for the field has settled; `error` tells a failure.
  virtual void sorlaFinished(const FieldAccessPath& fieldAccessPath, const std::optional<std::string>& tagId,
                             const std::optional<Error>& error) = 0;
  /// The chain of runs the host started for the field has ended.
  virtual void sorlaCompleted(const FieldAccessPath& fieldAccessPath, const std::optional<std::string>& tagId) = 0;
  /// The form as the screen holds it now, or nothing; a run applies its tasks to it. Asked once
  /// per task list, on the main queue.
  virtual std::optional<Form> currentForm() = 0;

 protected:
  FormOnUserInputResponseProtocol() = default;
  FormOnUserInputResponseProtocol(const FormOnUserInputResponseProtocol&) = default;
  FormOnUserInputResponseProtocol& operator=(const FormOnUserInputResponseProtocol&) = default;
};

}  // namespace omcore
