#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "omcore/app/FormInfo.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/rules/FieldTaskType.h"
#include "omcore/rules/WorkFlowChangeSet.h"

namespace omcore {

class FormWorkFlowController;

/// How many levels of follow-up runs may lie below the run the host's event started: a follow-up
/// that would run deeper is not sent and is listed in the change set's `followUpErrors` as
/// `RequestError::invalidRequest`. Two scripts that set each other's fields would otherwise send
/// requests for ever.
inline constexpr int kMaxWorkFlowFollowUpDepth = 10;

/// The follow-up runs a task list starts: script runs of the fields it changed, select-all
/// fetches, the clearing of dependent lookups and AI-field runs. They are services of the
/// subsystems above workflow (scripts, lookups, AI), which install one implementation at start-up
/// (`installWorkFlowFollowUps`); tests install fakes. `depth` is the depth of the run to start
/// (the host's event being 0): a run started there passes it on to its own interpreter run.
class OMCORE_API WorkFlowFollowUps {
 public:
  virtual ~WorkFlowFollowUps();

  /// The on-user-input (`isFormula` false) or formula script run of `field` (a `field` path, or a
  /// `subFormField` path naming one row's cell), sent with `form`.
  virtual Promise<WorkFlowChangeSet> userInputChain(const FormWorkFlowController& controller, const Form& form,
                                                    const std::optional<std::string>& recordLinkID,
                                                    const FieldAccessPath& field, bool isFormula, int depth) = 0;
  /// Fetches the choices of the lookup at `field` and selects them all in `form`.
  virtual Promise<WorkFlowChangeSet> selectAll(const FormWorkFlowController& controller, const FieldAccessPath& field,
                                               const Form& form, int depth) = 0;
  /// The change set that clears the choices of every lookup depending on `origin`, computed on the
  /// calling thread; nothing when it changes nothing.
  virtual std::optional<WorkFlowChangeSet> clearDependentLookups(const FormWorkFlowController& controller,
                                                                 const Form& form,
                                                                 const std::optional<std::string>& recordLinkID,
                                                                 const FieldAccessPath& origin) = 0;
  /// The AI-assisted fields that depend on `field`, recalculated, with `field`'s on-user-input
  /// script after them when `field` has one there (`awaited` true: the run waits for the result);
  /// with `awaited` false the results go to the host's delegate only, and the promise is dropped.
  virtual Promise<WorkFlowChangeSet> aiRun(const FormWorkFlowController& controller, const Form& form,
                                           const std::optional<std::string>& recordLinkID,
                                           const FieldAccessPath& field, FieldTaskType taskType,
                                           WorkFlowType workFlowType, bool awaited, int depth) = 0;
};

/// The refusal of a follow-up that nothing installed can start: `RequestError::invalidRequest`.
OMCORE_API Error workFlowFollowUpRefused();

/// A layer of follow-ups in front of the ones installed before it (`next`): each call it does not
/// override goes to `next`, and without one is refused (`workFlowFollowUpRefused()`, or no change
/// set for the dependent-lookup clearing) as with nothing installed. The script, lookup and AI
/// layers each override only the runs they own.
class OMCORE_API ChainedWorkFlowFollowUps : public WorkFlowFollowUps {
 public:
  explicit ChainedWorkFlowFollowUps(std::shared_ptr<WorkFlowFollowUps> next);

  const std::shared_ptr<WorkFlowFollowUps>& next() const noexcept { return next_; }

  Promise<WorkFlowChangeSet> userInputChain(const FormWorkFlowController& controller, const Form& form,
                                            const std::optional<std::string>& recordLinkID,
                                            const FieldAccessPath& field, bool isFormula, int depth) override;
  Promise<WorkFlowChangeSet> selectAll(const FormWorkFlowController& controller, const FieldAccessPath& field,
                                       const Form& form, int depth) override;
  std::optional<WorkFlowChangeSet> clearDependentLookups(const FormWorkFlowController& controller, const Form& form,
                                                         const std::optional<std::string>& recordLinkID,
                                                         const FieldAccessPath& origin) override;
  Promise<WorkFlowChangeSet> aiRun(const FormWorkFlowController& controller, const Form& form,
                                   const std::optional<std::string>& recordLinkID, const FieldAccessPath& field,
                                   FieldTaskType taskType, WorkFlowType workFlowType, bool awaited,
                                   int depth) override;

 private:
  std::shared_ptr<WorkFlowFollowUps> next_;
};

/// One follow-up run's outcome: its change set, or the error it failed with.
using FollowUpOutcome = std::variant<WorkFlowChangeSet, Error>;

/// Waits for every run to settle (none is cut short by another's failure) and answers their
/// outcomes in the order of `runs`. Never rejected.
OMCORE_API Promise<std::vector<FollowUpOutcome>> settleFollowUps(const std::vector<Promise<WorkFlowChangeSet>>& runs);

/// `base` with the outcomes merged in their order: a success's paths and task kinds appended, its
/// fields carried into the altered form (`FormWorkFlowController::combineForm`, so a field two
/// successes change ends with the later one's value) and its own listed failures appended to
/// `followUpErrors`; a failure appended to `followUpErrors`. Nothing else of a success is taken.
OMCORE_API WorkFlowChangeSet mergeFollowUpOutcomes(WorkFlowChangeSet base, const std::vector<FollowUpOutcome>& outcomes);

/// Installs the follow-up runs for every task list interpreted from now on (replacing the ones
/// installed before; none uninstalls them). Without any, a follow-up a task list calls for is not
/// started and is listed in `followUpErrors` as `RequestError::invalidRequest`.
OMCORE_API void installWorkFlowFollowUps(std::shared_ptr<WorkFlowFollowUps> followUps);
/// The follow-up runs installed now, or none.
OMCORE_API std::shared_ptr<WorkFlowFollowUps> installedWorkFlowFollowUps();

/// The rows behind the values a script selected in an advanced-lookup field, to keep for the
/// field's search. The rows go to the store as values: their column names are never made SQL
/// text, and a task whose column names are not all letters, digits and "_" stores nothing.
class OMCORE_API AdvancedLookupStore {
 public:
  virtual ~AdvancedLookupStore();
  /// Keeps `rows` (one object per selected value, in the order of `choiceIds`) under the form and
  /// the field; `columnNames` are the member names of the first row. The run does not wait.
  virtual void store(const Form& form, const FieldAccessPath& field, const std::vector<std::string>& choiceIds,
                     const std::vector<std::string>& columnNames, const std::vector<JSON>& rows) = 0;
  /// Drops the rows kept for the field of the form instance `formUniqueID` (a clear task emptied
  /// the field's choices). The run does not wait, and a failure reaches no change set.
  virtual void drop(const Form& form, const FieldAccessPath& field, const std::string& formUniqueID) = 0;
  /// Keeps the row of a record just added through a form opened from the lookup field `field` of
  /// the form instance `formUniqueID` (the form `openingForm` describes), so the field's search
  /// finds the new record; `columnNames` are the row's member names. The submit does not wait.
  virtual void storeAddedRecord(const FormInfo& openingForm, const std::string& formUniqueID,
                                const FieldAccessPath& field, const std::string& recordId,
                                const std::vector<std::string>& columnNames, const JSON& row) = 0;
};

/// Installs the store of advanced-lookup rows; until one is installed such rows are not kept.
OMCORE_API void installAdvancedLookupStore(std::shared_ptr<AdvancedLookupStore> store);
OMCORE_API std::shared_ptr<AdvancedLookupStore> installedAdvancedLookupStore();

/// Whether `name` may name a column of an advanced-lookup row: not empty, ASCII letters, digits
/// and "_" only.
OMCORE_API bool isAdvancedLookupColumnName(std::string_view name) noexcept;

}  // namespace omcore
