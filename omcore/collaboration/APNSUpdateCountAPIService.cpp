#include "omcore/collaboration/APNSUpdateCountAPIService.h"

#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "omcore/collaboration/CollaborationPaths.h"
#include "omcore/core/AppConstants.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/ParsingError.h"

namespace omcore {

namespace detail {

namespace {
std::mutex lookupsMutex;
NotificationCountCacheLookups& registeredLookups() {
  static NotificationCountCacheLookups lookups;
  return lookups;
}
}  // namespace

void setNotificationCountCacheLookups(NotificationCountCacheLookups lookups) {
  std::lock_guard lock(lookupsMutex);
  registeredLookups() = std::move(lookups);
}

NotificationCountCacheLookups notificationCountCacheLookups() {
  std::lock_guard lock(lookupsMutex);
  return registeredLookups();
}

}  // namespace detail

namespace {

JSON resetData(const std::optional<AppContext>& context) {
  JSON data = JSON::object();
  if (context) {
    detail::addAppContextKeys(data, *context, false);
    return data;
  }
  const auto lookups = detail::notificationCountCacheLookups();
  if (AppConstants::isForCustomers()) {
    if (auto ids = lookups.portalIds ? lookups.portalIds() : std::nullopt) {
      data[NewAPNSAPIParamKeys::applicationId] = ids->first;
      data[NewAPNSAPIParamKeys::scopeId] = ids->second;
    }
    return data;
  }
  const auto owner = AppConstants::workSpaceName();
  const auto appLinkName = AppConstants::appLinkName();
  if (owner && appLinkName && lookups.sectionListIds) {
    if (auto cached = lookups.sectionListIds(*owner, *appLinkName)) detail::addAppContextKeys(data, *cached, false);
  }
  return data;
}

JSON resetBody(const std::optional<AppContext>& context) {
  JSON body = JSON::object();
  body["data"] = resetData(context);
  return body;
}

bool confirmsReset(const JSON& reply) {
  if (!reply.is_object()) return false;
  const JSONDictionary object(reply);
  try {
    return object.intValue("code") == 3000 && object.stringValue("status") == "success";
  } catch (const ParsingError&) {
    return false;
  }
}

}  // namespace

APNSUpdateCountAPIService::APNSUpdateCountAPIService(std::optional<AppContext> with)
    : customUrlRequest(Request::WithPathAndBody{
          .path = detail::collaborationPaths::newPushnotificationCount(),
          .parameters = {},
          .bodyParams = HTTPBody::dictionary(resetBody(with)),
          .httpMethod = HTTPMethod::patch,
          .isAuthenticationRequired = true,
          .timeout = std::nullopt,
          .retryForNetworkConnectionLost = false,
          .isLanguageRequired = false,
          .allowDeviceLocale = false,
          .environmentInfo = std::nullopt,
      }) {}

Promise<bool> APNSUpdateCountAPIService::execute() const {
  auto transport = std::make_shared<NetworkService>(nullptr, false);
  return transport->fetchJSONDict(customUrlRequest).map(Promises::defaultQueue(), [](const JSON& reply) {
    return confirmsReset(reply);
  });
}

}  // namespace omcore
