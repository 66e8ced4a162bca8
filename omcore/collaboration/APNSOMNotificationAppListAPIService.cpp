/*
 * Fetches the applications that have notifications and turns the reply into filter choices. The
 * constructor only prepares the request; execute() sends it and hands the reply object to the
 * parser, whose exceptions become the promise's rejection.
 */
#include "omcore/collaboration/APNSOMNotificationAppListAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/collaboration/NotificationListParser.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

std::vector<OMNotificationApp> NotificationChooseAppParser::parse() const {
  const JSONDictionary& object = reply;
  // Has to run before the list is read: {"code":2930,"message":"No apps","notified_apps":[]} would
  // otherwise pass as a successful empty list.
  detail::throwIfNotificationErrorReply(object);
  std::vector<OMNotificationApp> apps;
  for (const auto& element : object.arrayValue<JSONDictionary>("notified_apps")) {
    // Numbers are taken as text, so a filter_value of 7 becomes "7".
    auto displayName = element.textAcceptingNumberOrBoolean("display_name");
    auto filterValue = element.textAcceptingNumberOrBoolean("filter_value");
    auto workSpace = element.textAcceptingNumberOrBoolean("scope_name");
    // An incomplete entry is skipped without failing the list, so a reply made only of such
    // entries gives an empty result.
    if (!displayName || !filterValue || !workSpace) continue;
    // The order is display name, scope name, filter value, unlike the order of reading above. All
    // three are strings, so a swap would still compile.
    apps.push_back(OMNotificationApp{std::move(*displayName), std::move(*workSpace), std::move(*filterValue), false});
  }
  return apps;
}

APNSOMNotificationAppListAPIService::APNSOMNotificationAppListAPIService()
    : customUrlRequest(Request::WithPathAndBody{
          .path = URLPathConstants::newPushnotificationApps(),
          .isLanguageRequired = false,
          .allowDeviceLocale = false,
      }) {}

Promise<std::vector<OMNotificationApp>> APNSOMNotificationAppListAPIService::execute() const {
  using R = std::vector<OMNotificationApp>;
  return detail::RequestService<R>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<R>::jsonObject(
          [](const JSON& reply) { return NotificationChooseAppParser{JSONDictionary(reply)}.parse(); }),
  }.execute();
}

}  // namespace omcore
