/*
 * Holds the names, open-URL extras and environment of one form as plain values behind the
 * component interface. The constructor settles the owner and app as a pair; after that, getters
 * and setters only copy values out and move them in.
 */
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
  // The helper takes the owner first, the reverse of this constructor's order. Both are optional
  // strings, so swapped arguments would still compile. The app display name is not among the
  // arguments and stays absent until its setter is called.
  auto [owner, app] = detail::descriptorOwnerAndApp(std::move(appOwner), std::move(appLinkName));
  workSpaceName_ = std::move(owner);
  appLinkName_ = std::move(app);
}

std::string FormInfo::workSpaceName() const { return workSpaceName_; }
std::string FormInfo::appLinkName() const { return appLinkName_; }
std::string FormInfo::linkName() const { return linkName_; }
std::optional<std::string> FormInfo::appDisplayname() const { return appDisplayname_; }
std::string FormInfo::displayName() const { return displayName_; }
std::optional<ComponentOpenUrlInfo> FormInfo::openUrlInfo() const { return openUrlInfo_; }
std::optional<EnvironmentInfo> FormInfo::environmentInfo() const { return environmentInfo_; }

void FormInfo::setLinkName(std::string linkName) { linkName_ = std::move(linkName); }
// Unlike the constructor, the setters store the text as given: an empty owner or app name stays
// empty.
void FormInfo::setWorkSpaceName(std::string workSpaceName) { workSpaceName_ = std::move(workSpaceName); }
void FormInfo::setAppLinkName(std::string appLinkName) { appLinkName_ = std::move(appLinkName); }
void FormInfo::setAppDisplayname(std::optional<std::string> appDisplayname) {
  appDisplayname_ = std::move(appDisplayname);
}
void FormInfo::setDisplayName(std::string displayName) { displayName_ = std::move(displayName); }
void FormInfo::setOpenUrlInfo(std::optional<ComponentOpenUrlInfo> openUrlInfo) { openUrlInfo_ = std::move(openUrlInfo); }

}  // namespace omcore
