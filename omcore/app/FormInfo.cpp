#include "omcore/app/FormInfo.h"

#include <utility>

#include "omcore/app/ReportInfo.h"

namespace omcore {

FormInfo::FormInfo(std::string linkName, std::string displayName, std::optional<std::string> appLinkName,
                   std::optional<std::string> appOwner, std::optional<ComponentOpenUrlInfo> openUrlInfo,
                   std::optional<EnvironmentInfo> environmentInfo)
    : linkName_(std::move(linkName)),
      displayName_(std::move(displayName)),
      openUrlInfo_(std::move(openUrlInfo)),
      environmentInfo_(std::move(environmentInfo)) {
  auto [owner, app] = detail::descriptorOwnerAndApp(std::move(appOwner), std::move(appLinkName));
  workSpaceName_ = std::move(owner);
  appLinkName_ = std::move(app);
}

}  // namespace omcore
