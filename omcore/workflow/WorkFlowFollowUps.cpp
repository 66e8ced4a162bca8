#include "omcore/workflow/WorkFlowFollowUps.h"

#include <mutex>
#include <utility>

#include "omcore/workflow/FormWorkFlowController.h"

namespace omcore {

WorkFlowFollowUps::~WorkFlowFollowUps() = default;
AdvancedLookupStore::~AdvancedLookupStore() = default;

namespace {

// Installed at start-up and read by every run on any thread.
struct WorkFlowInstallations {
  std::mutex mutex;
  std::shared_ptr<WorkFlowFollowUps> followUps;
  std::shared_ptr<AdvancedLookupStore> lookupStore;
};

WorkFlowInstallations& workFlowInstallations() {
  static WorkFlowInstallations installations;
  return installations;
}

}  // namespace

void installWorkFlowFollowUps(std::shared_ptr<WorkFlowFollowUps> followUps) {
  auto& installations = workFlowInstallations();
  std::lock_guard lock(installations.mutex);
  installations.followUps = std::move(followUps);
}

std::shared_ptr<WorkFlowFollowUps> installedWorkFlowFollowUps() {
  auto& installations = workFlowInstallations();
  std::lock_guard lock(installations.mutex);
  return installations.followUps;
}

void installAdvancedLookupStore(std::shared_ptr<AdvancedLookupStore> store) {
  auto& installations = workFlowInstallations();
  std::lock_guard lock(installations.mutex);
  installations.lookupStore = std::move(store);
}

std::shared_ptr<AdvancedLookupStore> installedAdvancedLookupStore() {
  auto& installations = workFlowInstallations();
  std::lock_guard lock(installations.mutex);
  return installations.lookupStore;
}

Promise<std::vector<FollowUpOutcome>> settleFollowUps(const std::vector<Promise<WorkFlowChangeSet>>& runs) {
  std::vector<Promise<FollowUpOutcome>> settled;
  settled.reserve(runs.size());
  for (const Promise<WorkFlowChangeSet>& run : runs) {
    settled.push_back(run.map([](const WorkFlowChangeSet& result) { return FollowUpOutcome(result); })
                          .recover([](const Error& error) { return FollowUpOutcome(error); }));
  }
  return all(std::move(settled));
}

WorkFlowChangeSet mergeFollowUpOutcomes(WorkFlowChangeSet base, const std::vector<FollowUpOutcome>& outcomes) {
  for (const FollowUpOutcome& outcome : outcomes) {
    if (const auto* error = std::get_if<Error>(&outcome)) {
      base.followUpErrors.push_back(*error);
      continue;
    }
    const auto& result = std::get<WorkFlowChangeSet>(outcome);
    base.fieldAccessPathArray.insert(base.fieldAccessPathArray.end(), result.fieldAccessPathArray.begin(),
                                     result.fieldAccessPathArray.end());
    base.taskType.insert(base.taskType.end(), result.taskType.begin(), result.taskType.end());
    base.alteredForm = FormWorkFlowController::combineForm(result, base.alteredForm);
    for (const Error& nested : result.followUpErrors) base.followUpErrors.push_back(nested);
  }
  return base;
}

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
