#include "omcore/collaboration/NotificationListAPIService.h"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/collaboration/CollaborationPaths.h"
#include "omcore/collaboration/NotificationListParser.h"
#include "omcore/core/NetworkService.h"

namespace omcore {

namespace {

Parameters listParameters(const std::optional<AppContext>& context, std::optional<std::string> lastNotificationID,
                          std::optional<std::string> filterType, std::optional<std::string> filterValue) {
  Parameters parameters;
  if (filterValue) parameters.set(NotificationListAPIService::Keys::filter_value, std::move(filterValue));
  if (filterType) parameters.set(NotificationListAPIService::Keys::filter_type, std::move(filterType));
  if (lastNotificationID) parameters.set("last_notification_id", std::move(lastNotificationID));
  detail::appendAppContextParameters(parameters, context, "Please do provide AppContext model");
  return parameters;
}

}  // namespace

NotificationListAPIService::NotificationListAPIService(std::optional<AppContext> with,
                                                       std::optional<std::string> lastNotificationID,
                                                       std::optional<std::string> filterType,
                                                       std::optional<std::string> filterValue)
    : customUrlRequest(Request::WithPathAndBody{
          .path = detail::collaborationPaths::newPushnotification(),
          .parameters = listParameters(with, std::move(lastNotificationID), std::move(filterType),
                                       std::move(filterValue)),
          .bodyParams = HTTPBody::none(),
          .httpMethod = HTTPMethod::get,
          .isAuthenticationRequired = true,
          .timeout = std::nullopt,
          .retryForNetworkConnectionLost = false,
          .isLanguageRequired = false,
          .allowDeviceLocale = false,
          .environmentInfo = std::nullopt,
      }) {}

Promise<OMNotificationList> NotificationListAPIService::execute() const {
  auto transport = std::make_shared<NetworkService>(nullptr, false);
  return transport->fetchJSONDict(customUrlRequest).map(Promises::defaultQueue(), [](const JSON& reply) {
    return NotificationListParser{JSONDictionary(reply)}.parse();
  });
}

}  // namespace omcore
