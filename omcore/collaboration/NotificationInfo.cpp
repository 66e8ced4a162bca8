/*
 * Builds the variant behind a notification payload, one factory per case, and the report component
 * that a record carries. The factories pick their alternative by index and `kind()` casts that
 * index to `Case`, so the variant's alternatives, the indexes here and the enumerators must keep
 * the same order.
 */
#include "omcore/collaboration/NotificationInfo.h"

#include <memory>

#include "omcore/app/ComponentType.h"
#include "omcore/app/ThemeInfo.h"

namespace omcore {

// Members are initialised in their declared order, so `component` gets the environment before the
// last line moves it away. Declaring the `environmentInfo` member ahead of `component` would hand
// the component a moved-from value.
NotificationInfo::Record::Record(const std::string& applinkName, const std::string& appOwnerName,
                                 const std::string& linkName, std::string recordID,
                                 std::optional<EnvironmentInfo> environmentInfo)
    : recordID(std::move(recordID)),
      component(std::make_shared<const Application>(appOwnerName, applinkName, std::nullopt, std::nullopt, "#ffffff"),
                linkName, linkName, ComponentType::report, false, ThemeColor::one, environmentInfo, std::nullopt,
                std::nullopt),
      environmentInfo(std::move(environmentInfo)) {}

NotificationInfo NotificationInfo::record(Record value) {
  return NotificationInfo(Payload(std::in_place_index<0>, std::move(value)));
}
NotificationInfo NotificationInfo::sharing(Application value) {
  return NotificationInfo(Payload(std::in_place_index<1>, std::move(value)));
}
NotificationInfo NotificationInfo::announcement(Announcement value) {
  return NotificationInfo(Payload(std::in_place_index<2>, std::move(value)));
}
NotificationInfo NotificationInfo::recurring() { return NotificationInfo(Payload(std::in_place_index<3>)); }
NotificationInfo NotificationInfo::rateUs() { return NotificationInfo(Payload(std::in_place_index<4>)); }
NotificationInfo NotificationInfo::customMessage() { return NotificationInfo(Payload(std::in_place_index<5>)); }

NotificationInfo::NotificationInfo(Payload payload) : payload_(std::move(payload)) {}

}  // namespace omcore
