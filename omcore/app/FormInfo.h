#pragma once

#include <optional>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/app/ComponentType.h"
#include "omcore/app/OpenUrlTask.h"
#include "omcore/core/Environment.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The light descriptor of one form that the host hands over to open it; the offline store builds
/// it from its rows and a lookup context carries one for the form it opens. A value: its names,
/// display names and open-URL extras can be changed after construction, its kind (`form`) and
/// environment cannot. It never has notifications.
///
/// Owner and app come both from the caller or both from the host's "OMAppInfo.plist"
/// ("AppOwnerName", "AppLinkName"), never one from each: when either argument is absent or empty,
/// both are taken from the file, and when the file cannot supply both, construction throws
/// `ConfigurationError("App Owner and App Link name cannot be nil")`, as `ReportInfo` does.
class OMCORE_API FormInfo final : public ComponentProtocol {
 public:
  /// Note the order: the app link name comes before its owner. `environmentInfo` absent means the
  /// environment the host's delegate selects when a request is made.
  FormInfo(std::string linkName, std::string displayName, std::optional<std::string> appLinkName,
           std::optional<std::string> appOwner, std::optional<ComponentOpenUrlInfo> openUrlInfo,
           std::optional<EnvironmentInfo> environmentInfo);

  FormInfo(const FormInfo&) = default;
  FormInfo& operator=(const FormInfo&) = default;

  std::string workSpaceName() const override;
  std::string appLinkName() const override;
  std::string linkName() const override;
  std::optional<std::string> appDisplayname() const override;
  std::string displayName() const override;
  bool notificationEnabled() const override { return false; }
  ComponentType type() const override { return ComponentType::form; }
  std::optional<ComponentOpenUrlInfo> openUrlInfo() const override;
  std::optional<EnvironmentInfo> environmentInfo() const override;

  void setLinkName(std::string linkName);
  void setWorkSpaceName(std::string workSpaceName);
  void setAppLinkName(std::string appLinkName);
  void setAppDisplayname(std::optional<std::string> appDisplayname);
  void setDisplayName(std::string displayName);
  void setOpenUrlInfo(std::optional<ComponentOpenUrlInfo> openUrlInfo);

 private:
  std::string linkName_;
  std::string workSpaceName_;
  std::string appLinkName_;
  std::optional<std::string> appDisplayname_;
  std::string displayName_;
  std::optional<ComponentOpenUrlInfo> openUrlInfo_;
  std::optional<EnvironmentInfo> environmentInfo_;
};

}  // namespace omcore
