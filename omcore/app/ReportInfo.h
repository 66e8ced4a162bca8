#pragma once

#include <optional>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/app/ComponentType.h"
#include "omcore/core/Environment.h"
#include "omcore/core/Parameters.h"
#include "omcore/app/OpenUrlTask.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// A light descriptor naming one report of an app before it is opened: its owner, app, link and
/// display names, kind, environment and open-URL extras. A value; every field is fixed at
/// construction.
///
/// Owner and app come both from the caller or both from the host's "OMAppInfo.plist"
/// ("AppOwnerName", "AppLinkName"), never one from each: when either argument is absent or empty,
/// both are taken from the file. When the file cannot supply both (absent, or a key missing or
/// empty), construction throws `ConfigurationError("App Owner and App Link name cannot be nil")`,
/// so no descriptor with an empty owner or app exists.
class OMCORE_API ReportInfo final : public ComponentProtocol {
 public:
  /// `displayName` absent means `linkName` (an empty text is kept as given).
  ReportInfo(std::optional<ComponentOpenUrlInfo> openUrlInfo, std::optional<std::string> appOwner,
             std::optional<std::string> appLinkName, std::string linkName, ComponentType type,
             std::optional<std::string> appDisplayname, std::optional<std::string> displayName,
             bool notificationEnabled, std::optional<EnvironmentInfo> environmentInfo);

  ReportInfo(const ReportInfo&) = default;
  ReportInfo& operator=(const ReportInfo&) = default;

  std::string workSpaceName() const override;
  std::string appLinkName() const override;
  std::string linkName() const override;
  std::optional<std::string> appDisplayname() const override;
  std::string displayName() const override;
  bool notificationEnabled() const override { return notificationEnabled_; }
  ComponentType type() const override { return type_; }
  std::optional<ComponentOpenUrlInfo> openUrlInfo() const override;
  std::optional<EnvironmentInfo> environmentInfo() const override;

  /// A new `Component` on every call: a light app (owner, link name, `appDisplayname` as its name,
  /// foreground "#ffffff", layout `oneColumnCard`, `mintaraApp`, not editable, not owner), this
  /// report's link name, display name, kind, open-URL extras, notification flag and environment,
  /// theme colour `one`, no view property and no record titles.
  Component component() const;

  /// The request parameters of an open-URL query string ("a=1&b=2"): "?" + the text is read as
  /// URL components; text the URL parser refuses (a space, for one) is percent-encoded with the
  /// query-allowed characters first ("=" and "&" stay, "%" becomes "%25") and read again. Items
  /// without a value are skipped; the others are appended in order, values decoded, and the map
  /// keeps the last one of each name. Text that cannot be read gives empty parameters. Reads
  /// nothing of the descriptor.
  static Parameters paramsForQueryString(const std::string& queryString);

 private:
  std::optional<ComponentOpenUrlInfo> openUrlInfo_;
  std::string workSpaceName_;
  std::string appLinkName_;
  std::string linkName_;
  ComponentType type_;
  std::optional<std::string> appDisplayname_;
  std::string displayName_;
  bool notificationEnabled_;
  std::optional<EnvironmentInfo> environmentInfo_;
};

/// A light descriptor naming one page of an app. A value; every field but `environmentInfo` can be
/// changed after construction. Its kind is `page` unless set otherwise, and it never has
/// notifications.
class OMCORE_API PageInfo final : public ComponentProtocol {
 public:
  /// Owner and app settled as for `ReportInfo` (and the same `ConfigurationError` when they cannot
  /// be); no app display name, an empty display name, kind `page`.
  PageInfo(std::optional<std::string> appOwner, std::optional<std::string> appLinkName, std::string linkName,
           std::optional<ComponentOpenUrlInfo> openUrlInfo = std::nullopt,
           std::optional<EnvironmentInfo> environmentInfo = std::nullopt);

  /// The names, open-URL extras, display names and environment of any component; its kind and
  /// notification flag are not copied (the kind is `page`).
  explicit PageInfo(const ComponentProtocol& component);

  PageInfo(const PageInfo&) = default;
  PageInfo& operator=(const PageInfo&) = default;

  std::string workSpaceName() const override;
  std::string appLinkName() const override;
  std::string linkName() const override;
  std::optional<std::string> appDisplayname() const override;
  std::string displayName() const override;
  ComponentType type() const override { return type_; }
  std::optional<ComponentOpenUrlInfo> openUrlInfo() const override;
  std::optional<EnvironmentInfo> environmentInfo() const override;

  void setOpenUrlInfo(std::optional<ComponentOpenUrlInfo> openUrlInfo);
  void setWorkSpaceName(std::string workSpaceName);
  void setAppLinkName(std::string appLinkName);
  void setLinkName(std::string linkName);
  void setType(ComponentType type) noexcept { type_ = type; }
  void setAppDisplayname(std::optional<std::string> appDisplayname);
  void setDisplayName(std::string displayName);

 private:
  std::optional<ComponentOpenUrlInfo> openUrlInfo_;
  std::string workSpaceName_;
  std::string appLinkName_;
  std::string linkName_;
  ComponentType type_ = ComponentType::page;
  std::optional<std::string> appDisplayname_;
  std::string displayName_;
  std::optional<EnvironmentInfo> environmentInfo_;
};

namespace detail {

/// The owner and app link name of a new descriptor: the given pair when both are present and not
/// empty, else the pair of the host's "OMAppInfo.plist"; throws `ConfigurationError` when neither.
std::pair<std::string, std::string> descriptorOwnerAndApp(std::optional<std::string> appOwner,
                                                          std::optional<std::string> appLinkName);

}  // namespace detail

}  // namespace omcore
