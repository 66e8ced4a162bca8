#include "omcore/collaboration/NotificationInfo.h"

#include <memory>

#include "omcore/app/ComponentType.h"
#include "omcore/app/ThemeInfo.h"

namespace omcore {

NotificationInfo::Record::Record(const std::string& applinkName, const std::string& appOwnerName,
                                 const std::string& linkName, std::string recordID,
                                 std::optional<EnvironmentInfo> environmentInfo)
    : recordID(std::move(recordID)),
      component(std::make_shared<const Application>(appOwnerName, applinkName, std::nullopt, std::nullopt, "#ffffff"),
                linkName, linkName, ComponentType::report, false, ThemeColor::one, environmentInfo, std::nullopt,
                std::nullopt),
      environmentInfo(std::move(environmentInfo)) {}

}  // namespace omcore
