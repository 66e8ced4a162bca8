#include "omcore/collaboration/APNSRedirectionAPIService.h"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/app/Application.h"
#include "omcore/app/ComponentType.h"
#include "omcore/app/ThemeInfo.h"
#include "omcore/collaboration/CollaborationPaths.h"
#include "omcore/collaboration/NotificationListParser.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

std::optional<std::vector<OMNotificationRedirection::PreferredReport>> preferredReports(const JSONDictionary& target) {
  std::vector<JSONDictionary> options;
  try {
    options = target.arrayValue<JSONDictionary>("preferred_report_options");
  } catch (const Error&) {
    return std::nullopt;
  }
  std::vector<OMNotificationRedirection::PreferredReport> reports;
  for (const auto& option : options) {
    auto displayName = detail::optionalString(option, "display_name");
    auto linkName = detail::optionalString(option, "link_name");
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
    detail::throwIfNotificationErrorReply(reply);
    throw Error(ParserGeneralError::keyNotFound());
  }

  OMNotificationRedirection redirection;
  redirection.catagory = category;
  redirection.targetExternalURLString = detail::optionalString(details, "target_url");

  JSONDictionary target;
  try {
    target = details.jsonDictionary("target_component");
  } catch (const Error&) {
    return redirection;
  }

  const auto scopeName = detail::optionalString(target, "scope_name");
  const auto appLinkName = detail::optionalString(target, "app_link_name");
  const auto environment = detail::nonProductionEnvironment(detail::optionalString(target, "environment"));
  const auto componentType = detail::optionalString(target, "component_type");
  const auto componentLinkName = detail::optionalString(target, "component_link_name");

  auto application = std::make_shared<const Application>(scopeName.value_or(""), appLinkName.value_or(""));
  const bool approval = category == OMNotification::Category::approval;
  Component component(application, approval ? "om_pending" : componentLinkName.value_or(""), "",
                      approval ? ComponentType::approvalPending
                               : componentTypeFromComponentTypeString(componentType.value_or("")),
                      false, ThemeColor::one, std::nullopt, std::nullopt, std::nullopt);
  if (approval) redirection.approvalFormLinkName = componentLinkName;
  if (environment) {
    component.setEnvironmentInfo(EnvironmentInfo{*environment, std::nullopt});
    redirection.environmentInfo = environment;
  }
  redirection.targetComponent = std::move(component);
  redirection.preferredReports = preferredReports(target);
  redirection.recordID = detail::optionalString(target, "record_id");
  redirection.commentID = detail::optionalString(target, "comment_id");
  redirection.subComponentID = detail::optionalString(target, "sub_component_id");
  return redirection;
}

namespace {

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
          .path = detail::collaborationPaths::newPushnotificationRedirection(),
          .parameters = redirectionParameters(with, std::move(notificationID)),
          .bodyParams = HTTPBody::none(),
          .httpMethod = HTTPMethod::get,
          .isAuthenticationRequired = true,
          .timeout = std::nullopt,
          .retryForNetworkConnectionLost = false,
          .isLanguageRequired = false,
          .allowDeviceLocale = false,
          .environmentInfo = EnvironmentInfo{Environment::production, std::nullopt},
      }),
      category_(category) {}

Promise<OMNotificationRedirection> APNSRedirectionAPIService::execute() const {
  auto transport = std::make_shared<NetworkService>(nullptr, false);
  return transport->fetchJSONDict(customUrlRequest)
      .map(Promises::defaultQueue(), [category = category_](const JSON& reply) {
        return NotificationRedirectionDetailsParser{JSONDictionary(reply), category}.parse();
      });
}

}  // namespace omcore
