#include "omcore/collaboration/APNSOMNotificationAppListAPIService.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "omcore/collaboration/CollaborationPaths.h"
#include "omcore/collaboration/NotificationListParser.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/ParsingError.h"

namespace omcore {

std::vector<OMNotificationApp> NotificationChooseAppParser::parse() const {
  const JSONDictionary& object = reply;
  detail::throwIfNotificationErrorReply(object);
  std::vector<OMNotificationApp> apps;
  for (const auto& element : object.arrayValue<JSONDictionary>("notified_apps")) {
    auto displayName = element.textAcceptingNumberOrBoolean("display_name");
    auto filterValue = element.textAcceptingNumberOrBoolean("filter_value");
    auto workSpace = element.textAcceptingNumberOrBoolean("scope_name");
    if (!displayName || !filterValue || !workSpace) continue;
    apps.push_back(OMNotificationApp{std::move(*displayName), std::move(*workSpace), std::move(*filterValue), false});
  }
  return apps;
}

APNSOMNotificationAppListAPIService::APNSOMNotificationAppListAPIService()
    : customUrlRequest(Request::WithPathAndBody{
          .path = detail::collaborationPaths::newPushnotificationApps(),
          .parameters = {},
          .bodyParams = HTTPBody::none(),
          .httpMethod = HTTPMethod::get,
          .isAuthenticationRequired = true,
          .timeout = std::nullopt,
          .retryForNetworkConnectionLost = false,
          .isLanguageRequired = false,
          .allowDeviceLocale = false,
          .environmentInfo = std::nullopt,
      }) {}

Promise<std::vector<OMNotificationApp>> APNSOMNotificationAppListAPIService::execute() const {
  auto transport = std::make_shared<NetworkService>(nullptr, false);
  return transport->fetchJSONDict(customUrlRequest).map(Promises::defaultQueue(), [](const JSON& reply) {
    return NotificationChooseAppParser{JSONDictionary(reply)}.parse();
  });
}

}  // namespace omcore
