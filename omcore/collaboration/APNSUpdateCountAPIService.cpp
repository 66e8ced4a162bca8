#include "omcore/collaboration/APNSUpdateCountAPIService.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "omcore/app/Application.h"
#include "omcore/app/PortalDetails.h"
#include "omcore/app/SectionList.h"
#include "omcore/collaboration/CollaborationPaths.h"
#include "omcore/core/AppConstants.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "omcore/storage/OMCacheService.h"

namespace omcore {

namespace {

/// The ids of the host's own app from its cached section list, when one is cached and reads.
std::optional<AppContext> cachedSectionListIds(const std::string& owner, const std::string& appLinkName) {
  auto list = OMCacheService::fetchSectionListFromCache(Application(owner, appLinkName), std::nullopt);
  if (!list) return std::nullopt;
  AppContext ids;
  // The rebuilt app keeps an empty id where the reply had none; an empty id addresses nothing.
  if (list->application.appId() && !list->application.appId()->empty()) ids.applicationId = list->application.appId();
  ids.scopeId = list->application.workSpaceID();
  return ids;
}

JSON resetData(const std::optional<AppContext>& context) {
  JSON data = JSON::object();
  if (context) {
    detail::addAppContextKeys(data, *context, false);
    return data;
  }
  if (AppConstants::isForCustomers()) {
    if (auto portal = OMCacheService::fetchPortalInfoFromCache()) {
      data[NewAPNSAPIParamKeys::applicationId] = portal->applicationId();
      // The portal keeps its workspace id as text and it travels so.
      data[NewAPNSAPIParamKeys::scopeId] = portal->workspaceId();
    }
    return data;
  }
  const auto owner = AppConstants::workSpaceName();
  const auto appLinkName = AppConstants::appLinkName();
  if (owner && appLinkName) {
    if (auto cached = cachedSectionListIds(*owner, *appLinkName)) detail::addAppContextKeys(data, *cached, false);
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
  } catch (const Error&) {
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
