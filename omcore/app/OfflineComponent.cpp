/*
 * Implements the out-of-line getters and setters of a stored component registration. The getters
 * return copies, so a value a caller already holds does not change when a setter runs later.
 */
#include "omcore/app/OfflineComponent.h"

namespace omcore {

std::string OfflineComponent::workSpaceName() const { return workSpaceName_; }
std::string OfflineComponent::appLinkName() const { return appLinkName_; }
std::string OfflineComponent::linkName() const { return linkName_; }
std::optional<std::string> OfflineComponent::appDisplayname() const { return appDisplayname_; }
std::string OfflineComponent::displayName() const { return displayName_; }
std::optional<ComponentOpenUrlInfo> OfflineComponent::openUrlInfo() const { return openUrlInfo_; }
std::optional<EnvironmentInfo> OfflineComponent::environmentInfo() const { return environmentInfo_; }

// Replaces the whole value, and nullopt clears it. Only this object changes; nothing is written
// back to the registry.
void OfflineComponent::setOpenUrlInfo(std::optional<ComponentOpenUrlInfo> openUrlInfo) {
  openUrlInfo_ = std::move(openUrlInfo);
}

void OfflineComponent::setEnvironmentInfo(std::optional<EnvironmentInfo> environmentInfo) {
  environmentInfo_ = std::move(environmentInfo);
}

}  // namespace omcore
