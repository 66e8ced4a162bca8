#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"

namespace omcore {

/// Clears the loaded choices and the selection of the choice fields that are filtered by a field
/// that changed (`Form::getLookupFieldAccessPath`: main-form fields for a main-form field, the
/// same row's cells for a subform cell), so that they are fetched again with the new filter value.
///
/// Two roads: the host's (`executeDynamicPickListFlow`, through the form façade), which runs a
/// one-task "lookup_choice_clear" task list per dependent through the script interpreter and tells
/// the host's form screen as a script run would; and the interpreter's own (`executeWorkFlow`),
/// which clears the dependents in a copy of the form and tells nobody.
///
/// The service's form is never changed. Made with `make`: the host's road keeps the service (and
/// the delegate, held strongly) alive in the work it queues, until its last report is queued.
class OMCORE_API DynamicPickListService : public std::enable_shared_from_this<DynamicPickListService> {
 public:
  static std::shared_ptr<DynamicPickListService> make(std::optional<std::string> recordId,
                                                      std::optional<std::string> viewLinkName, Form form,
                                                      FieldAccessPath fieldAccessPath,
                                                      std::shared_ptr<FormOnUserInputResponseProtocol> delegate);

  /// Nothing: the two roads above are the service's runs.
  void executeAsync() const;

  /// The change set that clears every field depending on the changed field. Synchronous; tells
  /// nobody.
  WorkFlowChangeSet executeWorkFlow() const;

  /// Starts a clearing run for every field that depends on `fieldAccessPath` and returns at once.
  /// On the main queue the screen hears, for each dependent in form order: run started, the run's
  /// change set (from the interpreter), run finished (with the run's error, if it failed) and
  /// chain complete; and after every dependent has settled, run finished and chain complete of
  /// the changed field. With no dependents only the last two come. The answered promise settles
  /// once those last reports are queued; it is never rejected.
  Promise<void> executeDynamicPickListFlow(const FieldAccessPath& fieldAccessPath);

  /// One dependent's clearing run with its reports; the promise settles after its run-finished
  /// and chain-complete reports are queued, with the run's error when it failed.
  Promise<std::optional<Error>> executeDynamicLookupFlow(const FieldAccessPath& lookupFieldAccessPath);

  /// The one-task list that clears a field: {"task": "lookup_choice_clear", "field_name": the
  /// path's text}; for a cell of a row the form holds, "field_name" is "<subform>.<field>" and
  /// "row_number" the row's number (the first row 1), as text.
  std::vector<JSON> constructClearChoiceJson(const FieldAccessPath& fieldAccessPath) const;

  /// Clears the given fields in a copy of the form: a main-form drop-down, radio, checkbox or
  /// multi-select field (`FormWorkFlowController::clearChoices`), or a row's single- or
  /// multiple-choice cell (choices, selection and modified choices emptied, marked cleared; the
  /// previous value and the all-loaded flag kept). Each field or cell cleared is recorded once
  /// (its path, `lookupChoiceClear`); one that is missing, of another kind, or a composite path
  /// is skipped and not recorded. No paths: the form unchanged.
  WorkFlowChangeSet doClearChoice(const std::vector<FieldAccessPath>& fieldAccessPaths) const;

  /// Queues on the main queue the screen's run finished (with `error`) and chain complete for
  /// `fieldAccessPath`.
  void completedDelegateCalls(const FieldAccessPath& fieldAccessPath, const std::optional<Error>& error = {}) const;

  const Form form;
  /// Kept with the service; no run reads them.
  const std::optional<std::string> recordId;
  const std::optional<std::string> viewLinkName;
  const FieldAccessPath originFieldAccesspath;
  const std::shared_ptr<FormOnUserInputResponseProtocol> delegate;

 private:
  DynamicPickListService(std::optional<std::string> recordId, std::optional<std::string> viewLinkName, Form form,
                         FieldAccessPath fieldAccessPath, std::shared_ptr<FormOnUserInputResponseProtocol> delegate);
};

}  // namespace omcore
