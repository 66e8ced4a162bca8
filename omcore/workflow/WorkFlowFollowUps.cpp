/*
 * Holds the process-wide follow-up service and advanced-lookup store, and combines the results of
 * follow-up runs. A chained layer hands a call to the layer behind it until one overrides it or
 * the chain ends in a refusal. Runs that were started go through settleFollowUps, which turns
 * success and failure alike into outcomes, and mergeFollowUpOutcomes then folds those outcomes
 * into one change set in order.
 */
#include "omcore/workflow/WorkFlowFollowUps.h"

#include <utility>

#include "omcore/core/MintaraError.h"
#include "omcore/platform/internal/GuardedSetting.h"
#include "omcore/workflow/FormWorkFlowController.h"

namespace omcore {

// The interfaces are held through shared pointers to the base, and their virtual destructors are
// defined here once rather than inline in the header.
WorkFlowFollowUps::~WorkFlowFollowUps() = default;
AdvancedLookupStore::~AdvancedLookupStore() = default;

Error workFlowFollowUpRefused() { return CommonError::requestError(RequestError::invalidRequest); }

// A null next is allowed and marks the end of the chain, so every forwarding method tests it
// before the call.
ChainedWorkFlowFollowUps::ChainedWorkFlowFollowUps(std::shared_ptr<WorkFlowFollowUps> next) : next_(std::move(next)) {}

Promise<WorkFlowChangeSet> ChainedWorkFlowFollowUps::userInputChain(const FormWorkFlowController& controller,
                                                                    const Form& form,
                                                                    const std::optional<std::string>& recordLinkID,
                                                                    const FieldAccessPath& field, bool isFormula,
                                                                    int depth) {
  if (!next_) return Promise<WorkFlowChangeSet>::rejected(workFlowFollowUpRefused());
  // Forwarding adds no level: the depth counts runs, not the layers a call passes through.
  return next_->userInputChain(controller, form, recordLinkID, field, isFormula, depth);
}

Promise<WorkFlowChangeSet> ChainedWorkFlowFollowUps::selectAll(const FormWorkFlowController& controller,
                                                               const FieldAccessPath& field, const Form& form,
                                                               int depth) {
  if (!next_) return Promise<WorkFlowChangeSet>::rejected(workFlowFollowUpRefused());
  return next_->selectAll(controller, field, form, depth);
}

std::optional<WorkFlowChangeSet> ChainedWorkFlowFollowUps::clearDependentLookups(
    const FormWorkFlowController& controller, const Form& form, const std::optional<std::string>& recordLinkID,
    const FieldAccessPath& origin) {
  // This call answers directly instead of through a promise, so the end of the chain cannot
  // reject. It reports no change set, which a caller cannot tell from a clearing that changed
  // nothing.
  if (!next_) return std::nullopt;
  return next_->clearDependentLookups(controller, form, recordLinkID, origin);
}

Promise<WorkFlowChangeSet> ChainedWorkFlowFollowUps::aiRun(const FormWorkFlowController& controller,
                                                           const Form& form,
                                                           const std::optional<std::string>& recordLinkID,
                                                           const FieldAccessPath& field, FieldTaskType taskType,
                                                           WorkFlowType workFlowType, bool awaited, int depth) {
  if (!next_) return Promise<WorkFlowChangeSet>::rejected(workFlowFollowUpRefused());
  return next_->aiRun(controller, form, recordLinkID, field, taskType, workFlowType, awaited, depth);
}

namespace {

// Installed at start-up and read by every run on any thread.
detail::GuardedSetting<std::shared_ptr<WorkFlowFollowUps>>& followUpsSetting() {
  // A function-local static is created on first use, with its initialisation guarded by the
  // language, so an install during the start-up of another translation unit still finds it
  // constructed.
  static detail::GuardedSetting<std::shared_ptr<WorkFlowFollowUps>> setting;
  return setting;
}

detail::GuardedSetting<std::shared_ptr<AdvancedLookupStore>>& lookupStoreSetting() {
  static detail::GuardedSetting<std::shared_ptr<AdvancedLookupStore>> setting;
  return setting;
}

}  // namespace

void installWorkFlowFollowUps(std::shared_ptr<WorkFlowFollowUps> followUps) {
  followUpsSetting().set(std::move(followUps));
}

// The pointer is returned by value, so a caller that keeps it holds the implementation alive even
// if another one is installed meanwhile.
std::shared_ptr<WorkFlowFollowUps> installedWorkFlowFollowUps() { return followUpsSetting().get(); }

void installAdvancedLookupStore(std::shared_ptr<AdvancedLookupStore> store) {
  lookupStoreSetting().set(std::move(store));
}

std::shared_ptr<AdvancedLookupStore> installedAdvancedLookupStore() { return lookupStoreSetting().get(); }

Promise<std::vector<FollowUpOutcome>> settleFollowUps(const std::vector<Promise<WorkFlowChangeSet>>& runs) {
  std::vector<Promise<FollowUpOutcome>> settled;
  settled.reserve(runs.size());
  for (const Promise<WorkFlowChangeSet>& run : runs) {
    // The success is wrapped first and the rejection recovered after it, so each promise in the
    // list is fulfilled with an outcome. Handing the bare runs to all() would let one failure hide
    // the results of the others.
    settled.push_back(run.map([](const WorkFlowChangeSet& result) { return FollowUpOutcome(result); })
                          .recover([](const Error& error) { return FollowUpOutcome(error); }));
  }
  return all(std::move(settled));
}

// Takes the base by value and grows that copy. For a base with two paths, a success with one path
// and one nested error followed by a failure gives three paths, and the nested error stands before
// the failure in the error list.
WorkFlowChangeSet mergeFollowUpOutcomes(WorkFlowChangeSet base, const std::vector<FollowUpOutcome>& outcomes) {
  for (const FollowUpOutcome& outcome : outcomes) {
    if (const auto* error = std::get_if<Error>(&outcome)) {
      base.followUpErrors.push_back(*error);
      continue;
    }
    const auto& result = std::get<WorkFlowChangeSet>(outcome);
    base.fieldAccessPathArray.insert(base.fieldAccessPathArray.end(), result.fieldAccessPathArray.begin(),
                                     result.fieldAccessPathArray.end());
    // Appended in step with the paths above, since entry k of one list describes entry k of the
    // other.
    base.taskType.insert(base.taskType.end(), result.taskType.begin(), result.taskType.end());
    // The form built so far is passed in again each time, so every success is laid over the result
    // of the earlier ones and the order of outcomes matters.
    base.alteredForm = FormWorkFlowController::combineForm(result, base.alteredForm);
    for (const Error& nested : result.followUpErrors) base.followUpErrors.push_back(nested);
  }
  return base;
}

// Compares character ranges directly, so the answer does not depend on the locale and bytes
// outside ASCII are refused. "Part_No" passes, "Part-No" fails at the hyphen, and a leading digit
// is accepted.
bool isAdvancedLookupColumnName(std::string_view name) noexcept {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '_') return false;
  }
  return true;
}

}  // namespace omcore
