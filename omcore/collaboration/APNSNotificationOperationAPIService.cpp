/*
 * Turns a mark or delete action into a complete request at construction and reads the server's
 * status text when executed. Method and body are both derived from the same action in the
 * constructor, and execute() sends whatever customUrlRequest holds at that time.
 */
#include "omcore/collaboration/APNSNotificationOperationAPIService.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/core/AppConstants.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/Diagnostics.h"

namespace omcore {

namespace {

using Action = APNSNotificationOperationAPIService::APNSNotificationAction;

// Both marks share PATCH, so only the is_read flag in the body tells them apart.
HTTPMethod methodFor(Action action) { return action == Action::delete_ ? HTTPMethod::delete_ : HTTPMethod::patch; }

JSON operationBody(const std::optional<AppContext>& context, Action action,
                   const std::optional<std::vector<std::string>>& notificationIDs) {
  JSON data = JSON::object();
  // An engaged but empty list still writes "notification_ids":[]. Only an absent list leaves the
  // key out, which widens the operation to every notification of the context, so the two must not
  // be merged.
  if (notificationIDs) data["notification_ids"] = *notificationIDs;
  if (action == Action::markAsRead) data[NewAPNSAPIParamKeys::isRead] = true;
  if (action == Action::markAsUnRead) data[NewAPNSAPIParamKeys::isRead] = false;
  if (context) {
    // The customer setting is read while the body is built, so a later change does not reach a
    // request that already exists.
    detail::addAppContextKeys(data, *context, AppConstants::isForCustomers());
  } else {
    // Without an app the operation applies to every app's notifications: a trace, no warning.
    detail::trace("notifications", "Please do provide AppContext !!");
  }
  JSON body = JSON::object();
  body["data"] = std::move(data);
  return body;
}

}  // namespace

const char* caseName(APNSNotificationOperationAPIService::APNSNotificationAction action) noexcept {
  switch (action) {
    case Action::markAsRead: return "markAsRead";
    case Action::markAsUnRead: return "markAsUnRead";
    case Action::delete_: return "delete";
  }
  // Serves values outside the three enumerators. As the switch has no default, compilers can still
  // warn when a new enumerator lacks a case.
  return "";
}

APNSNotificationOperationAPIService::APNSNotificationOperationAPIService(
    std::optional<AppContext> with, APNSNotificationAction type,
    std::optional<std::vector<std::string>> notificationIDs)
    : customUrlRequest(Request::WithPathAndBody{
          .path = URLPathConstants::newPushnotification(),
          .bodyParams = HTTPBody::dictionary(operationBody(with, type, notificationIDs)),
          .httpMethod = methodFor(type),
          .isLanguageRequired = false,
          .allowDeviceLocale = false,
          .environmentInfo = EnvironmentInfo{Environment::production, std::nullopt},
      }) {}

Promise<std::string> APNSNotificationOperationAPIService::execute() const {
  return detail::RequestService<std::string>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<std::string>::jsonObject([](const JSON& reply) {
        // A missing, null or numeric status yields no text and rejects. The HTTP status is not
        // looked at here: a 500 reply with {"status":"failure"} resolves to "failure".
        auto status = JSONDictionary(reply).text("status");
        if (!status) throw Error(CommonError::responseError(ResponseError::invalidJSON));
        return std::move(*status);
      }),
  }.execute();
}

}  // namespace omcore
