/*
 * Builds the install-id and registration requests, reads their replies and offers both, with the
 * unread-count calls, as static functions with a completion. A service's constructor fixes the
 * whole request, including the app link name or cached user at that moment; `execute` only sends
 * it and hands the reply to a reader in `detail`. A reader that throws rejects the promise. The
 * install id has to be fetched first, and the caller puts it into `APNSActionInfo::installID`, as
 * nothing here carries it over.
 */
#include "omcore/collaboration/PushRegistration.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/collaboration/APNSGetCountAPIService.h"
#include "omcore/collaboration/APNSUpdateCountAPIService.h"
#include "omcore/collaboration/internal/CachedUserInfo.h"
#include "omcore/collaboration/internal/PushReplies.h"
#include "omcore/core/AppConstants.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

// Any mode but `development` gives "PRD", so a further enumerator would share that text until it
// gets a branch of its own.
const char* rawValue(APNSMode mode) noexcept { return mode == APNSMode::development ? "SBX" : "PRD"; }

// The comparison is case-sensitive: "sbx" gives nothing.
std::optional<APNSMode> apnsModeFromRawValue(std::string_view rawValue) noexcept {
  if (rawValue == "SBX") return APNSMode::development;
  if (rawValue == "PRD") return APNSMode::release;
  return std::nullopt;
}

const char* rawValue(APNSAction action) noexcept { return action == APNSAction::register_ ? "register" : "unregister"; }

std::optional<APNSAction> apnsActionFromRawValue(std::string_view rawValue) noexcept {
  if (rawValue == "register") return APNSAction::register_;
  if (rawValue == "unregister") return APNSAction::unRegister;
  return std::nullopt;
}

// Five of the six arguments are strings, so a swapped pair still compiles. The channel and
// operating system are not parameters and keep their defaults.
APNSActionInfo::APNSActionInfo(std::string osVersion_, std::string deviceName_, std::string appID_, APNSMode apnsMode_,
                               std::string installID_, std::string deviceToken_)
    : osVersion(std::move(osVersion_)),
      deviceName(std::move(deviceName_)),
      appID(std::move(appID_)),
      apnsMode(apnsMode_),
      installID(std::move(installID_)),
      deviceToken(std::move(deviceToken_)) {}

namespace {

/// Push requests: the configured platform, the token, "om_language" only, production whatever the
/// host selected, no retry.
Request pushRequest(URLPathConstants path, Parameters parameters, HTTPMethod method, HTTPBody body) {
  return Request(Request::WithPathAndBody{
      .path = std::move(path),
      .parameters = std::move(parameters),
      .bodyParams = std::move(body),
      .httpMethod = method,
      .retryForNetworkConnectionLost = false,
      .isLanguageRequired = true,
      .allowDeviceLocale = false,
      .environmentInfo = EnvironmentInfo{Environment::production, std::nullopt},
  });
}

// Without a link name the parameter is left out, not sent empty.
Parameters portalParameters() {
  Parameters parameters;
  if (auto app = AppConstants::appLinkName()) parameters.set(APNSAPIParamKeys::applinkname, *app);
  return parameters;
}

// A portal app returns early: it does not fall back to "sharedBy", even when it has no link name
// and a user is cached.
Parameters registrationParameters() {
  if (AppConstants::isForCustomers()) return portalParameters();
  Parameters parameters;
  if (auto user = detail::cachedUserInfo()) parameters.set(APNSAPIParamKeys::sharedBy, user->ouid);
  return parameters;
}

JSON registrationBody(const APNSActionInfo& info) {
  JSON data = JSON::object();
  data[APNSAPIParamKeys::channel] = info.nfChannel;
  data[APNSAPIParamKeys::osInfo] = info.osVersion;
  data[APNSAPIParamKeys::deviceInfo] = info.deviceName;
  data[APNSAPIParamKeys::appID] = info.appID;
  data[APNSAPIParamKeys::mode] = rawValue(info.apnsMode);
  data[APNSAPIParamKeys::insID] = info.installID;
  data[APNSAPIParamKeys::deviceToken] = info.deviceToken;
  data[APNSAPIParamKeys::operatingSystem] = info.operatingSystem;
  data["allow_new_notification"] = true;
  data["notification_version"] = "1";
  // Both brace pairs are needed: the inner one is a key and its value, which makes an object. With
  // a single pair the JSON library would build the array ["data", {...}].
  return JSON{{"data", std::move(data)}};
}

Error invalidReply() { return Error(CommonError::responseError(ResponseError::invalidJSON)); }

}  // namespace

namespace detail {

// Each step runs only if the one before found something, so a reply that is no object, a missing
// "result" and a missing "installId" all end in the same error. {"result":{"installId":"abc"}}
// gives "abc".
std::string installIdReply(const JSON& reply) {
  auto object = JSONDictionary::ifObject(reply);
  auto result = object ? object->object("result") : std::nullopt;
  auto installId = result ? result->text("installId") : std::nullopt;
  if (!installId) throw invalidReply();
  return std::move(*installId);
}

// The message is checked before the code, so a refusal without a message is reported as invalid
// JSON, not as a server error. {"code":3000,"message":"ok"} and {"message":"ok"} both give "ok";
// {"code":1030,"message":"no"} throws `serverError("no")`.
std::string registrationReply(const JSON& json) {
  auto reply = JSONDictionary::ifObject(json);
  auto message = reply ? reply->text("message") : std::nullopt;
  if (!message) throw invalidReply();
  // The message of a refusal is no confirmation: the device is not registered.
  if (auto code = reply->integer("code"); code && *code != 3000) {
    throw Error(NotificationError::serverError(std::move(*message)));
  }
  // The move is needed to avoid a copy, since `*message` is not a local variable that the return
  // would move by itself.
  return std::move(*message);
}

}  // namespace detail

// Outside a portal app the query gets no parameters from here; unlike registration, the cached
// user's ouid is not added.
APNSinstallidAPIService::APNSinstallidAPIService()
    : customUrlRequest(pushRequest(URLPathConstants::apnsWithAction("installid"),
                                   AppConstants::isForCustomers() ? portalParameters() : Parameters(),
                                   HTTPMethod::post, HTTPBody::none())) {}

// The stored request is left in place, so the same service can be executed again.
Promise<std::string> APNSinstallidAPIService::execute() const {
  return detail::RequestService<std::string>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<std::string>::jsonObject(detail::installIdReply),
  }.execute();
}

// Only the HTTP method tells the two actions apart; the action's raw text is not sent. Path, query
// and body are built the same way for both.
APNSAPIService::APNSAPIService(APNSAction apnsAction, const APNSActionInfo& apnsActionInfo)
    : customUrlRequest(pushRequest(URLPathConstants::apnsRegister(), registrationParameters(),
                                   apnsAction == APNSAction::register_ ? HTTPMethod::post : HTTPMethod::delete_,
                                   HTTPBody::dictionary(registrationBody(apnsActionInfo)))) {}

Promise<std::string> APNSAPIService::execute() const {
  return detail::RequestService<std::string>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<std::string>::jsonObject(detail::registrationReply),
  }.execute();
}

void OMNotificationServiceUtil::fetchINSId(ResultCompletion<std::string> completionHandler) {
  loadAPI(APNSinstallidAPIService(), std::move(completionHandler));
}

// `installID` should already hold the answer of `fetchINSId`; it is sent as given, without a check
// for empty text.
void OMNotificationServiceUtil::registerAPNS(const APNSActionInfo& forAPNSActionInfo,
                                             ResultCompletion<std::string> completionHandler) {
  loadAPI(APNSAPIService(APNSAction::register_, forAPNSActionInfo), std::move(completionHandler));
}

// The query is built anew at this call, so once the cached user is gone an unregistration outside
// a portal app carries no "sharedBy".
void OMNotificationServiceUtil::unRegisterAPNS(const APNSActionInfo& forAPNSActionInfo,
                                               ResultCompletion<std::string> completionHandler) {
  loadAPI(APNSAPIService(APNSAction::unRegister, forAPNSActionInfo), std::move(completionHandler));
}

// An absent context is passed on as it is; no default is chosen here.
void OMNotificationServiceUtil::getnotificationCount(const std::optional<AppContext>& for_,
                                                     ResultCompletion<std::string> completionHandler) {
  loadAPI(APNSGetCountAPIService(for_), std::move(completionHandler));
}

void OMNotificationServiceUtil::resetNotificationCountToZero(const std::optional<AppContext>& for_,
                                                             ResultCompletion<bool> completionHandler) {
  loadAPI(APNSUpdateCountAPIService(for_), std::move(completionHandler));
}

}  // namespace omcore
