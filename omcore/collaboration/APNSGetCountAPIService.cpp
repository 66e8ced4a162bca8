/*
 * Requests the unread notification count and returns it as text. The constructor builds the
 * request once; `execute` sends that stored request and passes the reply object to
 * `NotificationCountParser`.
 */
#include "omcore/collaboration/APNSGetCountAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/collaboration/NotificationListParser.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

std::string NotificationCountParser::parse() const {
  const JSONDictionary& object = reply;
  // This comes first so that an error reply without "result" surfaces with the server's message,
  // not as a missing value.
  detail::throwIfNotificationErrorReply(object);
  return object.jsonDictionary("result").stringValue("count");
}

namespace {

// Gathers the query items in a function so that the constructor can build the whole request in its
// initialiser list.
Parameters countParameters(const std::optional<AppContext>& context) {
  Parameters parameters;
  detail::appendAppContextParameters(parameters, context, "Please do provide AppContext !!");
  return parameters;
}

}  // namespace

APNSGetCountAPIService::APNSGetCountAPIService(std::optional<AppContext> with)
    : customUrlRequest(Request::WithPathAndBody{
          .path = URLPathConstants::newPushnotificationCount(),
          .parameters = countParameters(with),
          .isLanguageRequired = false,
          .allowDeviceLocale = false,
      }) {}

Promise<std::string> APNSGetCountAPIService::execute() const {
  return detail::RequestService<std::string>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<std::string>::jsonObject(
          [](const JSON& reply) { return NotificationCountParser{JSONDictionary(reply)}.parse(); }),
  }.execute();
}

}  // namespace omcore
