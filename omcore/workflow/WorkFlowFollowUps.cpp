#include "omcore/workflow/WorkFlowFollowUps.h"

#include <mutex>
#include <utility>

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
