#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "omcore/app/Application.h"
#include "omcore/app/ComponentType.h"
#include "omcore/app/ThemeInfo.h"
#include "omcore/core/Date.h"
#include "omcore/core/Environment.h"
#include "omcore/app/OpenUrlTask.h"
#include "omcore/platform/Export.h"

namespace omcore {

class JSONDictionary;

/// The three names every component-like descriptor offers.
class OMCORE_API ComponentBase {
 public:
  virtual ~ComponentBase() = default;

  /// The app owner's workspace.
  virtual std::string workSpaceName() const = 0;
  virtual std::string appLinkName() const = 0;
  /// The component's own link name (for a report, its report link name).
  virtual std::string linkName() const = 0;

 protected:
  ComponentBase() = default;
  ComponentBase(const ComponentBase&) = default;
  ComponentBase& operator=(const ComponentBase&) = default;
};

/// What every component descriptor offers.
class OMCORE_API ComponentProtocol : public ComponentBase {
 public:
  virtual std::optional<std::string> appDisplayname() const = 0;
  virtual std::string displayName() const = 0;
  /// False unless the adopter says otherwise.
  virtual bool notificationEnabled() const { return false; }
  virtual ComponentType type() const = 0;
  virtual std::optional<ComponentOpenUrlInfo> openUrlInfo() const = 0;
  virtual std::optional<EnvironmentInfo> environmentInfo() const = 0;

  /// A light app built from `workSpaceName()` (as the owner) and `appLinkName()`, everything else
  /// at the convenience defaults (no display name, foreground "#ffffff", layout `oneColumnCard`,
  /// `mintaraApp`). `Component` hides this with the app it holds; through a `ComponentProtocol`
  /// reference this light app is what callers get.
  Application application() const;

  /// The offline flag of that app.
  bool isOffline() const;

 protected:
  ComponentProtocol() = default;
  ComponentProtocol(const ComponentProtocol&) = default;
  ComponentProtocol& operator=(const ComponentProtocol&) = default;
};

/// One glyph of an icon font.
struct OMCORE_API Icon {
  Icon(std::string iconValue, IconType iconType);

  IconType iconType;
  /// The glyph.
  std::string iconValue;
};

/// A component's icon: a font glyph, the server's icon class name, or the bundled asset (whenever
/// no usable icon was given). The payload sits at the index of its case.
class OMCORE_API ComponentIcon {
 public:
  enum class Case { icon, iconClass, assetIcon };
  using Payload = std::variant<Icon, std::string, std::monostate>;

  static ComponentIcon icon(Icon value);
  static ComponentIcon iconClass(std::string name);
  static ComponentIcon assetIcon();

  Case kind() const noexcept { return static_cast<Case>(payload_.index()); }
  const Payload& payload() const noexcept { return payload_; }

  /// The payload when this is case `C`, else nullptr.
  template <Case C>
  const std::variant_alternative_t<static_cast<std::size_t>(C), Payload>* getIf() const noexcept {
    return std::get_if<static_cast<std::size_t>(C)>(&payload_);
  }

 private:
  explicit ComponentIcon(Payload payload);
  Payload payload_;
};

/// How a component is shown in the navigation.
struct OMCORE_API ComponentViewProperty {
  ComponentViewProperty(bool isHidden, ComponentIcon icon, std::string componentId);

  bool isHidden;
  ComponentIcon icon;
  /// The server's id of the component.
  std::string componentID;
};

/// The day a calendar report opens on.
struct OMCORE_API CalendarComponentInfo {
  std::optional<Date> calendarDefaultDate{};
};

/// The search area of a map report.
struct OMCORE_API MapComponentInfo {
  MapComponentInfo(bool isCustomLocation, double radius, std::optional<double> latitude,
                   std::optional<double> longitude, MapUnit unit);

  /// Reads "latitude" and "longitude" (doubles; either may be missing or unusable, which leaves it
  /// absent), then "radius" (read as a 32-bit float), "units" (an integer code, see
  /// `mapUnitFromUnit`) and "is_custom_location" (a Boolean). A failure at one of the last three
  /// throws `ParsingError::valueNotFound` with that key.
  explicit MapComponentInfo(const JSONDictionary& jsonDict);

  bool isCustomLocation;
  double radius;
  std::optional<double> latitude;
  std::optional<double> longitude;
  MapUnit unit;
};

class Component;

namespace detail {
/// A copy of `component` with its map information replaced. For the report view reader only.
Component componentWithMapComponentInfo(const Component& component, std::optional<MapComponentInfo> mapComponentInfo);
}  // namespace detail

/// One navigable thing of an app: a form, a report, a page or an approval list. A value: copying
/// a component copies it, and the setters change only the value they are called on (the app is
/// shared between copies, but it is immutable).
class OMCORE_API Component final : public ComponentProtocol {
 public:
  using ApplicationPointer = std::shared_ptr<const ApplicationProtocol>;

  /// Without view property, calendar, map and open-URL information. Throws
  /// `std::invalid_argument` for a null application.
  Component(ApplicationPointer application, std::string componentLinkName, std::string componentName,
            ComponentType type, bool notificationEnabled, ThemeColor applicationThemeColor,
            std::optional<EnvironmentInfo> environmentInfo, std::optional<std::string> addRecordTitle,
            std::optional<std::string> editRecordTitle);

  /// With view property and open-URL information; without calendar and map.
  Component(ApplicationPointer application, std::string componentLinkName, std::string componentName,
            ComponentType type, std::optional<ComponentViewProperty> viewProperty,
            std::optional<ComponentOpenUrlInfo> openUrlInfo, bool notificationEnabled,
            ThemeColor applicationThemeColor, std::optional<EnvironmentInfo> environmentInfo,
            std::optional<std::string> addRecordTitle, std::optional<std::string> editRecordTitle);

  /// With view property, calendar and map information; without open-URL information.
  Component(ApplicationPointer application, std::string componentLinkName, std::string componentName,
            ComponentType type, std::optional<ComponentViewProperty> viewProperty,
            std::optional<CalendarComponentInfo> calendarInfo, std::optional<MapComponentInfo> mapInfo,
            bool notificationEnabled, ThemeColor applicationThemeColor,
            std::optional<EnvironmentInfo> environmentInfo, std::optional<std::string> addRecordTitle,
            std::optional<std::string> editRecordTitle);

  /// A copy with the open-URL information replaced, also when the new one is absent.
  Component(const Component& component, std::optional<ComponentOpenUrlInfo> openUrlInfo);
  /// A copy named `customTitle` when one is given (an empty text too); the old name otherwise.
  Component(const Component& component, std::optional<std::string> customTitle);
  /// A copy of another kind.
  Component(const Component& component, ComponentType type);

  Component(const Component&) = default;
  Component(Component&&) = default;
  Component& operator=(const Component&) = default;
  Component& operator=(Component&&) = default;

  // ComponentBase / ComponentProtocol: the app's names are read from the app each time.
  std::string workSpaceName() const override;
  std::string appLinkName() const override;
  std::string linkName() const override;
  std::optional<std::string> appDisplayname() const override;
  std::string displayName() const override;
  bool notificationEnabled() const override { return notificationFlag_; }
  ComponentType type() const override { return type_; }
  std::optional<ComponentOpenUrlInfo> openUrlInfo() const override;
  std::optional<EnvironmentInfo> environmentInfo() const override;

  /// The app this component belongs to, as given (never null).
  const ApplicationPointer& application() const noexcept { return application_; }
  const std::string& componentLinkName() const noexcept { return componentLinkName_; }
  const std::string& componentName() const noexcept { return componentName_; }
  const std::optional<ComponentViewProperty>& viewProperty() const noexcept { return viewProperty_; }
  const std::optional<CalendarComponentInfo>& calendarComponentInfo() const noexcept { return calendarComponentInfo_; }
  const std::optional<MapComponentInfo>& mapComponentInfo() const noexcept { return mapComponentInfo_; }
  bool notificationFlag() const noexcept { return notificationFlag_; }
  ThemeColor applicationThemeColor() const noexcept { return applicationThemeColor_; }
  const std::optional<std::string>& addRecordTitle() const noexcept { return addRecordTitle_; }
  const std::optional<std::string>& editRecordTitle() const noexcept { return editRecordTitle_; }

  void setOpenUrlInfo(std::optional<ComponentOpenUrlInfo> openUrlInfo);
  void setNotificationFlag(bool notificationFlag) noexcept { notificationFlag_ = notificationFlag; }
  void setEnvironmentInfo(std::optional<EnvironmentInfo> environmentInfo);

 private:
  friend Component detail::componentWithMapComponentInfo(const Component&, std::optional<MapComponentInfo>);

  ApplicationPointer application_;
  std::string componentLinkName_;
  std::string componentName_;
  ComponentType type_;
  std::optional<ComponentViewProperty> viewProperty_;
  std::optional<CalendarComponentInfo> calendarComponentInfo_;
  std::optional<MapComponentInfo> mapComponentInfo_;
  // Held behind an immutable shared box: the open-URL extras are large (about 1 KB) and rarely set,
  // and section lists build thousands of components. Copies share the box; setters replace it, so a
  // copy never sees another copy's change.
  static std::shared_ptr<const ComponentOpenUrlInfo> boxed(std::optional<ComponentOpenUrlInfo> value);
  std::shared_ptr<const ComponentOpenUrlInfo> openUrlInfo_;
  bool notificationFlag_;
  ThemeColor applicationThemeColor_;
  std::optional<EnvironmentInfo> environmentInfo_;
  std::optional<std::string> addRecordTitle_;
  std::optional<std::string> editRecordTitle_;
};

}  // namespace omcore
