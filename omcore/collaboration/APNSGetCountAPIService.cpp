#include "omcore/collaboration/APNSGetCountAPIService.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "omcore/collaboration/CollaborationPaths.h"
#include "omcore/collaboration/NotificationListParser.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/ParsingError.h"

namespace omcore {

std::string NotificationCountParser::parse() const {
  const JSONDictionary& object = reply;
  detail::throwIfNotificationErrorReply(object);
  return object.jsonDictionary("result").stringValue("count");
}

namespace {

Parameters countParameters(const std::optional<AppContext>& context) {
  Parameters parameters;
  detail::appendAppContextParameters(parameters, context, "Please do provide AppContext !!");
  return parameters;
}

}  // namespace

APNSGetCountAPIService::APNSGetCountAPIService(std::optional<AppContext> with)
    : customUrlRequest(Request::WithPathAndBody{
          .path = detail::collaborationPaths::newPushnotificationCount(),
          .parameters = countParameters(with),
          .bodyParams = HTTPBody::none(),
          .httpMethod = HTTPMethod::get,
          .isAuthenticationRequired = true,
          .timeout = std::nullopt,
          .retryForNetworkConnectionLost = false,
          .isLanguageRequired = false,
          .allowDeviceLocale = false,
          .environmentInfo = std::nullopt,
      }) {}

Promise<std::string> APNSGetCountAPIService::execute() const {
  auto transport = std::make_shared<NetworkService>(nullptr, false);
  return transport->fetchJSONDict(customUrlRequest).map(Promises::defaultQueue(), [](const JSON& reply) {
    return NotificationCountParser{JSONDictionary(reply)}.parse();
  });
}

}  // namespace omcore
