/*
 * Turns the filter, the paging id and the app context into a request when the service is
 * constructed, and sends it on `execute()`. The reply has to be a JSON object, which
 * `NotificationListParser` then turns into the page.
 */
#include "omcore/collaboration/NotificationListAPIService.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/collaboration/NotificationListParser.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

namespace {

Parameters listParameters(const std::optional<AppContext>& context, std::optional<std::string> lastNotificationID,
                          std::optional<std::string> filterType, std::optional<std::string> filterValue) {
  Parameters parameters;
  // The order of these calls is the order of the query: value 2 and type 1 give
  // "filter_value=2&filter_type=1". The tests compare the whole target, so a swap would fail them.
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
          .path = URLPathConstants::newPushnotification(),
          .parameters = listParameters(with, std::move(lastNotificationID), std::move(filterType),
                                       std::move(filterValue)),
          .isLanguageRequired = false,
          .allowDeviceLocale = false,
      }) {}

Promise<OMNotificationList> NotificationListAPIService::execute() const {
  // What `parse()` throws becomes the promise's failure: a reply without "meta" reaches the caller
  // as `ParsingError::valueNotFound("meta")`.
  return detail::RequestService<OMNotificationList>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<OMNotificationList>::jsonObject(
          [](const JSON& reply) { return NotificationListParser{JSONDictionary(reply)}.parse(); }),
  }.execute();
}

}  // namespace omcore
