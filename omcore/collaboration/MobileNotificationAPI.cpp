/*
 * Switches push notifications for a report on or off and tells whether the platform agreed. The
 * constructor fixes the request, `execute` sends it, and `parseResponse` reduces the reply to a
 * bool.
 */
#include "omcore/collaboration/MobileNotificationAPI.h"

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/Error.h"

namespace omcore {

// Both actions use the same path; only the method, POST or DELETE, tells them apart.
MobileNotificationAPI::MobileNotificationAPI(const ComponentProtocol& report, Action action)
    : customUrlRequest(Request::WithPathAndBody{
          .path = URLPathConstants::pushnotification(report.workSpaceName(), report.appLinkName(), report.linkName()),
          .httpMethod = action == Action::enable ? HTTPMethod::post : HTTPMethod::delete_,
          .environmentInfo = report.environmentInfo(),
      }),
      action_(action) {}

bool MobileNotificationAPI::parseResponse(const Data& data) {
  const auto reply = JSONParserUtil::jsonDictionary(data);
  if (!reply) throw Error(ResponseError::invalidJSON);
  // Another code, or none, gives false and no error; only a body that is no JSON object throws.
  return reply->integer("code") == 3000;
}

Promise<bool> MobileNotificationAPI::execute() const {
  return detail::RequestService<bool>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<bool>::response(
          [](const Data& body, const HTTPURLResponse&) { return parseResponse(body); }),
  }.execute();
}

}  // namespace omcore
