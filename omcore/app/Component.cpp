/*
 * Builds and copies the value objects that describe one navigable part of an app. The longer
 * Component constructors delegate to the shortest one and then fill in their extras, while the
 * copying ones start from a full copy and replace one field. Copies share the application and the
 * boxed open-URL information, both held through pointers to const, so a change to one component
 * does not reach another.
 */
#include "omcore/app/Component.h"

#include <stdexcept>

#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

// Runs while the first member is being initialized, so a null application throws before any other
// member is set. The accessors can therefore dereference application_ without a check.
std::shared_ptr<const ApplicationProtocol> required(std::shared_ptr<const ApplicationProtocol> application) {
  if (!application) throw Error(UsageError{"a component needs an application"});
  return application;
}

}  // namespace

// Both names come from virtual calls, so they are those of the concrete descriptor. A new
// Application is built on every call.
Application ComponentProtocol::application() const { return Application(workSpaceName(), appLinkName()); }

// Neither method is virtual, so this uses the application() of ComponentProtocol even when called
// on a Component. The flag is that of the light app, not of the one the Component holds.
bool ComponentProtocol::isOffline() const { return application().isOffline(); }

Icon::Icon(std::string iconValue, IconType iconType) : iconType(iconType), iconValue(std::move(iconValue)) {}

ComponentIcon::ComponentIcon(Payload payload) : payload_(std::move(payload)) {}

// The index passed here must match the order of both Case and Payload, because kind() casts the
// variant's index straight to Case. Reordering just one of them would make kind() report the wrong
// case.
ComponentIcon ComponentIcon::icon(Icon value) { return ComponentIcon(Payload(std::in_place_index<0>, std::move(value))); }

ComponentIcon ComponentIcon::iconClass(std::string name) {
  return ComponentIcon(Payload(std::in_place_index<1>, std::move(name)));
}

ComponentIcon ComponentIcon::assetIcon() { return ComponentIcon(Payload(std::in_place_index<2>)); }

ComponentViewProperty::ComponentViewProperty(bool isHidden, ComponentIcon icon, std::string componentId)
    : isHidden(isHidden), icon(std::move(icon)), componentID(std::move(componentId)) {}

MapComponentInfo::MapComponentInfo(bool isCustomLocation, double radius, std::optional<double> latitude,
                                   std::optional<double> longitude, MapUnit unit)
    : isCustomLocation(isCustomLocation), radius(radius), latitude(latitude), longitude(longitude), unit(unit) {}

// The keys are read in the body, not in the initializer list, because initializers run in
// declaration order and would read "is_custom_location" before "radius". With both unusable,
// "radius" is the key reported. The radius passes through a 32-bit float, so 0.1 is stored as
// about 0.100000001.
MapComponentInfo::MapComponentInfo(const JSONDictionary& jsonDict)
    : isCustomLocation(false), radius(0), unit(MapUnit::UnKnown) {
  latitude = jsonDict.doubleAcceptingBooleanOrText("latitude");
  longitude = jsonDict.doubleAcceptingBooleanOrText("longitude");
  // Each getter reports its own key, so a caller can tell which key of the report reply was
  // unusable.
  radius = static_cast<double>(jsonDict.floatValue("radius"));
  // An integer other than 1 or 2 gives UnKnown instead of an error; only a value that cannot be
  // read as an integer fails.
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
  // A delegating constructor cannot initialize members itself, so the extras are assigned once the
  // short constructor has finished. The calendar and map information stay absent.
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
  // openUrlInfo_ is not touched here and stays a null pointer, which openUrlInfo() reports as
  // absent.
  viewProperty_ = std::move(viewProperty);
  calendarComponentInfo_ = std::move(calendarInfo);
  mapComponentInfo_ = std::move(mapInfo);
}

Component::Component(const Component& component, std::optional<ComponentOpenUrlInfo> openUrlInfo)
    : Component(component) {
  // The new copy shares the source's box until this assignment, which swaps only its own pointer
  // and leaves the source as it was.
  openUrlInfo_ = boxed(std::move(openUrlInfo));
}

// The title goes into componentName_, so displayName() and componentName() both change while the
// link name stays the same.
Component::Component(const Component& component, std::optional<std::string> customTitle) : Component(component) {
  if (customTitle) componentName_ = std::move(*customTitle);
}

// Only the type changes: a map component copied as a form still carries its map information.
Component::Component(const Component& component, ComponentType type) : Component(component) { type_ = type; }

std::string Component::workSpaceName() const { return application_->workSpaceName(); }
std::string Component::appLinkName() const { return application_->appLinkName(); }
std::string Component::linkName() const { return componentLinkName_; }
std::optional<std::string> Component::appDisplayname() const { return application_->appDisplayName(); }
std::string Component::displayName() const { return componentName_; }

// Returns a copy of the boxed value, so changing the result has no effect on the component;
// setOpenUrlInfo is needed for that.
std::optional<ComponentOpenUrlInfo> Component::openUrlInfo() const {
  return openUrlInfo_ ? std::optional<ComponentOpenUrlInfo>(*openUrlInfo_) : std::nullopt;
}

std::optional<EnvironmentInfo> Component::environmentInfo() const { return environmentInfo_; }

void Component::setOpenUrlInfo(std::optional<ComponentOpenUrlInfo> openUrlInfo) {
  openUrlInfo_ = boxed(std::move(openUrlInfo));
}

void Component::setEnvironmentInfo(std::optional<EnvironmentInfo> environmentInfo) {
  environmentInfo_ = std::move(environmentInfo);
}

// An absent value becomes a null pointer, so a component without open-URL information needs no
// allocation for it.
std::shared_ptr<const ComponentOpenUrlInfo> Component::boxed(std::optional<ComponentOpenUrlInfo> value) {
  return value ? std::make_shared<const ComponentOpenUrlInfo>(std::move(*value)) : nullptr;
}

namespace detail {

Component componentWithMapComponentInfo(const Component& component, std::optional<MapComponentInfo> mapComponentInfo) {
  Component copy(component);
  // Component has no public setter for this field, hence the friend access. An absent argument
  // clears the map information in the copy.
  copy.mapComponentInfo_ = std::move(mapComponentInfo);
  return copy;
}

}  // namespace detail

}  // namespace omcore
