/*
 * Builds light descriptors of reports and pages and reads open-URL query strings. Both
 * constructors that take an owner and app pass them to `descriptorOwnerAndApp`, which settles the
 * pair or throws, so a failed lookup leaves no object behind. A `ReportInfo` can then be turned
 * into a full `Component`, and a `PageInfo` can be filled from any component.
 * `paramsForQueryString` is independent of both and works on its argument alone.
 */
#include "omcore/app/ReportInfo.h"

#include <memory>
#include <utility>

#include "omcore/app/Application.h"
#include "omcore/core/AppConstants.h"
#include "omcore/core/ConfigurationError.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/platform/URLComponents.h"

namespace omcore {

namespace detail {

std::pair<std::string, std::string> descriptorOwnerAndApp(std::optional<std::string> appOwner,
                                                          std::optional<std::string> appLinkName) {
  const auto usable = [](const std::optional<std::string>& text) { return text && !text->empty(); };
  // With ("acme", absent) this test fails and "acme" is dropped too, because an owner paired with
  // the app of another source could name an app that does not exist.
  if (usable(appOwner) && usable(appLinkName)) return {std::move(*appOwner), std::move(*appLinkName)};
  // Both from the host's file, never one from each.
  auto owner = AppConstants::workSpaceName();
  auto app = AppConstants::appLinkName();
  if (!usable(owner) || !usable(app)) throw Error(ConfigurationError("App Owner and App Link name cannot be nil"));
  return {std::move(*owner), std::move(*app)};
}

}  // namespace detail

ReportInfo::ReportInfo(std::optional<ComponentOpenUrlInfo> openUrlInfo, std::optional<std::string> appOwner,
                       std::optional<std::string> appLinkName, std::string linkName, ComponentType type,
                       std::optional<std::string> appDisplayname, std::optional<std::string> displayName,
                       bool notificationEnabled, std::optional<EnvironmentInfo> environmentInfo)
    : openUrlInfo_(std::move(openUrlInfo)),
      linkName_(std::move(linkName)),
      type_(type),
      appDisplayname_(std::move(appDisplayname)),
      notificationEnabled_(notificationEnabled),
      environmentInfo_(std::move(environmentInfo)) {
  // The pair is settled in the body because one call yields two members; a throw here ends the
  // construction.
  auto [owner, app] = detail::descriptorOwnerAndApp(std::move(appOwner), std::move(appLinkName));
  workSpaceName_ = std::move(owner);
  appLinkName_ = std::move(app);
  // The fallback reads the member `linkName_`, since the parameter `linkName` has already been
  // moved from.
  displayName_ = displayName ? std::move(*displayName) : linkName_;
}

Component ReportInfo::component() const {
  // Each call allocates its own application, so components from two calls share none.
  auto application = std::make_shared<const Application>(
      workSpaceName_, appLinkName_, appDisplayname_, std::nullopt, "#ffffff", std::nullopt,
      ApplicatioLayout::oneColumnCard, std::nullopt, std::nullopt, AppType::mintaraApp, false, false, std::nullopt);
  return Component(std::move(application), linkName_, displayName_, type_, std::nullopt, openUrlInfo_,
                   notificationEnabled_, ThemeColor::one, environmentInfo_, std::nullopt, std::nullopt);
}

Parameters ReportInfo::paramsForQueryString(const std::string& queryString) {
  // The leading "?" makes the whole text the query part of a URL, so a text such as "a:b=1" is not
  // taken for a scheme.
  auto components = URLComponents::fromString("?" + queryString);
  if (!components) {
    // A space or a quote fails the strict parse; the same text escaped reads, and its values
    // decode back to what was written.
    if (auto encoded = addingPercentEncoding(queryString, CharacterSet::urlQueryAllowed())) {
      components = URLComponents::fromString("?" + *encoded);
    }
  }
  Parameters parameters;
  if (!components) return parameters;
  auto items = components->queryItems();
  if (!items) return parameters;
  for (auto& item : *items) {
    // "flag" has no value and is skipped; "a=" has an empty one and is kept.
    if (!item.value) continue;
    parameters.set(item.name, std::move(item.value));
  }
  return parameters;
}

// The display names are left at their defaults, and the kind comes from the initializer of `type_`
// in the class.
PageInfo::PageInfo(std::optional<std::string> appOwner, std::optional<std::string> appLinkName, std::string linkName,
                   std::optional<ComponentOpenUrlInfo> openUrlInfo, std::optional<EnvironmentInfo> environmentInfo)
    : openUrlInfo_(std::move(openUrlInfo)), linkName_(std::move(linkName)), environmentInfo_(std::move(environmentInfo)) {
  auto [owner, app] = detail::descriptorOwnerAndApp(std::move(appOwner), std::move(appLinkName));
  workSpaceName_ = std::move(owner);
  appLinkName_ = std::move(app);
}

// Owner and app are taken as the component gives them: `descriptorOwnerAndApp` is not run, so
// there is no fallback to the host's file and no check for empty names.
PageInfo::PageInfo(const ComponentProtocol& component)
    : openUrlInfo_(component.openUrlInfo()),
      workSpaceName_(component.workSpaceName()),
      appLinkName_(component.appLinkName()),
      linkName_(component.linkName()),
      appDisplayname_(component.appDisplayname()),
      displayName_(component.displayName()),
      environmentInfo_(component.environmentInfo()) {}

// The text and optional getters of both classes return copies, so a result outlives the descriptor
// and changing it leaves the descriptor as it was.
std::string ReportInfo::workSpaceName() const { return workSpaceName_; }
std::string ReportInfo::appLinkName() const { return appLinkName_; }
std::string ReportInfo::linkName() const { return linkName_; }
std::optional<std::string> ReportInfo::appDisplayname() const { return appDisplayname_; }
std::string ReportInfo::displayName() const { return displayName_; }
std::optional<ComponentOpenUrlInfo> ReportInfo::openUrlInfo() const { return openUrlInfo_; }
std::optional<EnvironmentInfo> ReportInfo::environmentInfo() const { return environmentInfo_; }

std::string PageInfo::workSpaceName() const { return workSpaceName_; }
std::string PageInfo::appLinkName() const { return appLinkName_; }
std::string PageInfo::linkName() const { return linkName_; }
std::optional<std::string> PageInfo::appDisplayname() const { return appDisplayname_; }
std::string PageInfo::displayName() const { return displayName_; }
std::optional<ComponentOpenUrlInfo> PageInfo::openUrlInfo() const { return openUrlInfo_; }
std::optional<EnvironmentInfo> PageInfo::environmentInfo() const { return environmentInfo_; }

// The setters store what they are given without settling owner and app again; the rule that
// neither is empty is applied only by the constructor that takes them.
void PageInfo::setOpenUrlInfo(std::optional<ComponentOpenUrlInfo> openUrlInfo) { openUrlInfo_ = std::move(openUrlInfo); }
void PageInfo::setWorkSpaceName(std::string workSpaceName) { workSpaceName_ = std::move(workSpaceName); }
void PageInfo::setAppLinkName(std::string appLinkName) { appLinkName_ = std::move(appLinkName); }
void PageInfo::setLinkName(std::string linkName) { linkName_ = std::move(linkName); }
void PageInfo::setAppDisplayname(std::optional<std::string> appDisplayname) {
  appDisplayname_ = std::move(appDisplayname);
}
void PageInfo::setDisplayName(std::string displayName) { displayName_ = std::move(displayName); }

}  // namespace omcore
