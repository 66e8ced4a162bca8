/*
 * Asks the server where a notification leads and builds the redirection from the reply. The
 * category given to the constructor is not sent; it is kept and handed to the parser, where it
 * decides what kind of component is built. The parser fails only when the details object is
 * missing, and anything unreadable inside it leaves fields absent or empty.
 */
#include "omcore/collaboration/APNSRedirectionAPIService.h"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/app/Application.h"
#include "omcore/app/ComponentType.h"
#include "omcore/app/ThemeInfo.h"
#include "omcore/collaboration/NotificationListParser.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

namespace {

// Absent and empty differ: a value that is not an array of objects gives nullopt, while an array
// without a complete option gives an empty vector. An option needs both names, so
// {"link_name":"nameless"} is dropped.
std::optional<std::vector<OMNotificationRedirection::PreferredReport>> preferredReports(const JSONDictionary& target) {
  std::vector<JSONDictionary> options;
  try {
    options = target.arrayValue<JSONDictionary>("preferred_report_options");
  } catch (const Error&) {
    return std::nullopt;
  }
  std::vector<OMNotificationRedirection::PreferredReport> reports;
  for (const auto& option : options) {
    auto displayName = option.textAcceptingNumberOrBoolean("display_name");
    auto linkName = option.textAcceptingNumberOrBoolean("link_name");
    if (displayName && linkName) reports.push_back({std::move(*displayName), std::move(*linkName)});
  }
  return reports;
}

}  // namespace

OMNotificationRedirection NotificationRedirectionDetailsParser::parse() const {
  JSONDictionary details;
  try {
    details = reply.jsonDictionary("redirection_details");
  } catch (const Error&) {
    // The error check comes only after the details could not be read, so usable details win over a
    // code and message beside them. It returns normally when the reply is no error reply, and
    // keyNotFound is then thrown.
    detail::throwIfNotificationErrorReply(reply);
    throw Error(ParserGeneralError::keyNotFound());
  }

  OMNotificationRedirection redirection;
  // Category and URL are set before the target is looked at, because the early return below must
  // already carry them.
  redirection.catagory = category;
  redirection.targetExternalURLString = details.textAcceptingNumberOrBoolean("target_url");

  JSONDictionary target;
  try {
    target = details.jsonDictionary("target_component");
  } catch (const Error&) {
    // No target object is a valid outcome, such as an announcement that has only a target_url.
    return redirection;
  }

  const auto scopeName = target.textAcceptingNumberOrBoolean("scope_name");
  const auto appLinkName = target.textAcceptingNumberOrBoolean("app_link_name");
  // Empty for "production" as well as for a missing value, so neither sets an environment below.
  const auto environment = detail::nonProductionEnvironment(target.textAcceptingNumberOrBoolean("environment"));
  const auto componentType = target.textAcceptingNumberOrBoolean("component_type");
  const auto componentLinkName = target.textAcceptingNumberOrBoolean("component_link_name");

  auto application = std::make_shared<const Application>(scopeName.value_or(""), appLinkName.value_or(""));
  const bool approval = category == OMNotification::Category::approval;
  // For an approval the server's component_type is ignored and its component_link_name is not the
  // target: with "orders_form" the component is "om_pending", and "orders_form" is kept as
  // approvalFormLinkName. In other categories missing values become empty strings, and an empty
  // type string maps to unknown.
  Component component(application, approval ? "om_pending" : componentLinkName.value_or(""), "",
                      approval ? ComponentType::approvalPending
                               : componentTypeFromComponentTypeString(componentType.value_or("")),
                      false, ThemeColor::one, std::nullopt, std::nullopt, std::nullopt);
  if (approval) redirection.approvalFormLinkName = componentLinkName;
  if (environment) {
    component.setEnvironmentInfo(EnvironmentInfo{*environment, std::nullopt});
    redirection.environmentInfo = environment;
  }
  // Moves the component away, so its environment has to be set before this point.
  redirection.targetComponent = std::move(component);
  redirection.preferredReports = preferredReports(target);
  redirection.recordID = target.textAcceptingNumberOrBoolean("record_id");
  redirection.commentID = target.textAcceptingNumberOrBoolean("comment_id");
  redirection.subComponentID = target.textAcceptingNumberOrBoolean("sub_component_id");
  return redirection;
}

namespace {

// The id is set before the context items are appended, which puts notification_id first in the
// query. Without a context it is the only item.
Parameters redirectionParameters(const std::optional<AppContext>& context, std::string notificationID) {
  Parameters parameters;
  parameters.set(NewAPNSAPIParamKeys::notificationId, std::move(notificationID));
  detail::appendAppContextParameters(parameters, context, "Please do provide AppContext model!!");
  return parameters;
}

}  // namespace

APNSRedirectionAPIService::APNSRedirectionAPIService(std::optional<AppContext> with, std::string notificationID,
                                                     OMNotification::Category category)
    : customUrlRequest(Request::WithPathAndBody{
          .path = URLPathConstants::newPushnotificationRedirection(),
          .parameters = redirectionParameters(with, std::move(notificationID)),
          .isLanguageRequired = false,
          .allowDeviceLocale = false,
          .environmentInfo = EnvironmentInfo{Environment::production, std::nullopt},
      }),
      category_(category) {}

Promise<OMNotificationRedirection> APNSRedirectionAPIService::execute() const {
  using R = OMNotificationRedirection;
  // The reader captures the category by value and so does not depend on this service object, which
  // may be a temporary passed to loadAPI.
  return detail::RequestService<R>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<R>::jsonObject([category = category_](const JSON& reply) {
        return NotificationRedirectionDetailsParser{JSONDictionary(reply), category}.parse();
      }),
  }.execute();
}

}  // namespace omcore
