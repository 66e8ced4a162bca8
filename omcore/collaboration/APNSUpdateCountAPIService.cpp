/*
 * Settles which ids the reset request carries, once, in the constructor, and later turns the reply
 * into a plain yes or no. The ids come from a single source: the caller's context if there is one,
 * else the cached portal details in an app for portal customers, else the cached section list of
 * the host's own app. The sources do not fall through to each other, so a chosen source that has
 * nothing leaves "data" empty. execute() sends the stored request and lets confirmsReset judge the
 * reply.
 */
#include "omcore/collaboration/APNSUpdateCountAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/app/Application.h"
#include "omcore/app/PortalDetails.h"
#include "omcore/app/SectionList.h"
#include "omcore/app/internal/AppCache.h"
#include "omcore/core/AppConstants.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

namespace {

/// The ids of the host's own app from its cached section list, when one is cached and reads.
std::optional<AppContext> cachedSectionListIds(const std::string& owner, const std::string& appLinkName) {
  auto list = detail::sectionListFromCache(Application(owner, appLinkName), std::nullopt);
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
    // The false keeps the link name out even when the context has one: {"app-1", 12, "sales"} adds
    // "app-1" and 12 only.
    detail::addAppContextKeys(data, *context, false);
    return data;
  }
  if (AppConstants::isForCustomers()) {
    if (auto portal = detail::portalInfoFromCache()) {
      data[NewAPNSAPIParamKeys::applicationId] = portal->applicationId();
      // The portal keeps its workspace id as text and it travels so.
      data[NewAPNSAPIParamKeys::scopeId] = portal->workspaceId();
    }
    // Returning here even without cached details keeps the section list's ids out of a portal
    // customer's request.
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
  // A getter that throws on a missing or unreadable value means "not confirmed", so the promise
  // resolves to false instead of rejecting.
  try {
    return object.intValue("code") == 3000 && object.stringValue("status") == "success";
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

APNSUpdateCountAPIService::APNSUpdateCountAPIService(std::optional<AppContext> with)
    : customUrlRequest(Request::WithPathAndBody{
          .path = URLPathConstants::newPushnotificationCount(),
          .bodyParams = HTTPBody::dictionary(resetBody(with)),
          .httpMethod = HTTPMethod::patch,
          .isLanguageRequired = false,
          .allowDeviceLocale = false,
      }) {}

Promise<bool> APNSUpdateCountAPIService::execute() const {
  return detail::RequestService<bool>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<bool>::jsonObject(confirmsReset),
  }.execute();
}

}  // namespace omcore
