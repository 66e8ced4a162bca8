#include "omcore/app/Component.h"

#include <stdexcept>

#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

std::shared_ptr<const ApplicationProtocol> required(std::shared_ptr<const ApplicationProtocol> application) {
  if (!application) throw Error(UsageError{"a component needs an application"});
  return application;
}

}  // namespace

Application ComponentProtocol::application() const { return Application(workSpaceName(), appLinkName()); }

bool ComponentProtocol::isOffline() const { return application().isOffline(); }

MapComponentInfo::MapComponentInfo(const JSONDictionary& jsonDict)
    : isCustomLocation(false), radius(0), unit(MapUnit::UnKnown) {
  latitude = jsonDict.doubleAcceptingBooleanOrText("latitude");
  longitude = jsonDict.doubleAcceptingBooleanOrText("longitude");
  // Each getter reports its own key, so a caller can tell which key of the report reply was
  // unusable.
  radius = static_cast<double>(jsonDict.floatValue("radius"));
  unit = mapUnitFromUnit(jsonDict.intValue("units"));
  isCustomLocation = jsonDict.boolValue("is_custom_location");
}

Component::Component(ApplicationPointer application, std::string componentLinkName, std::string componentName,
                     ComponentType type, bool notificationEnabled, ThemeColor applicationThemeColor,
                     std::optional<EnvironmentInfo> environmentInfo, std::optional<std::string> addRecordTitle,
                     std::optional<std::string> editRecordTitle)
    : application_(required(std::move(application))),
      componentLinkName_(std::move(componentLinkName)),
      componentName_(std::move(componentName)),
      type_(type),
      notificationFlag_(notificationEnabled),
      applicationThemeColor_(applicationThemeColor),
      environmentInfo_(std::move(environmentInfo)),
      addRecordTitle_(std::move(addRecordTitle)),
      editRecordTitle_(std::move(editRecordTitle)) {}

Component::Component(ApplicationPointer application, std::string componentLinkName, std::string componentName,
                     ComponentType type, std::optional<ComponentViewProperty> viewProperty,
                     std::optional<ComponentOpenUrlInfo> openUrlInfo, bool notificationEnabled,
                     ThemeColor applicationThemeColor, std::optional<EnvironmentInfo> environmentInfo,
                     std::optional<std::string> addRecordTitle, std::optional<std::string> editRecordTitle)
    : Component(std::move(application), std::move(componentLinkName), std::move(componentName), type,
                notificationEnabled, applicationThemeColor, std::move(environmentInfo), std::move(addRecordTitle),
                std::move(editRecordTitle)) {
  viewProperty_ = std::move(viewProperty);
  openUrlInfo_ = boxed(std::move(openUrlInfo));
}

Component::Component(ApplicationPointer application, std::string componentLinkName, std::string componentName,
                     ComponentType type, std::optional<ComponentViewProperty> viewProperty,
                     std::optional<CalendarComponentInfo> calendarInfo, std::optional<MapComponentInfo> mapInfo,
                     bool notificationEnabled, ThemeColor applicationThemeColor,
                     std::optional<EnvironmentInfo> environmentInfo, std::optional<std::string> addRecordTitle,
                     std::optional<std::string> editRecordTitle)
    : Component(std::move(application), std::move(componentLinkName), std::move(componentName), type,
                notificationEnabled, applicationThemeColor, std::move(environmentInfo), std::move(addRecordTitle),
                std::move(editRecordTitle)) {
  viewProperty_ = std::move(viewProperty);
  calendarComponentInfo_ = std::move(calendarInfo);
  mapComponentInfo_ = std::move(mapInfo);
}

Component::Component(const Component& component, std::optional<ComponentOpenUrlInfo> openUrlInfo)
    : Component(component) {
  openUrlInfo_ = boxed(std::move(openUrlInfo));
}

Component::Component(const Component& component, std::optional<std::string> customTitle) : Component(component) {
  if (customTitle) componentName_ = std::move(*customTitle);
}

Component::Component(const Component& component, ComponentType type) : Component(component) { type_ = type; }

namespace detail {

Component componentWithMapComponentInfo(const Component& component, std::optional<MapComponentInfo> mapComponentInfo) {
  Component copy(component);
  copy.mapComponentInfo_ = std::move(mapComponentInfo);
  return copy;
}

}  // namespace detail

}  // namespace omcore
