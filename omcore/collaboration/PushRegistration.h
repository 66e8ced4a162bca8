#pragma once

// Registering the device with the platform's push service: the registration data, the install-id
// and registration requests, and the host's static entry points (`OMNotificationServiceUtil`),
// which also carry the unread-count calls.

#include <optional>
#include <string>

#include "omcore/collaboration/AppContext.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// The push service's sandbox or production channel.
enum class APNSMode { development, release };
/// "SBX", "PRD".
OMCORE_API const char* rawValue(APNSMode mode) noexcept;
/// Exactly "SBX" or "PRD"; nothing for any other text.
OMCORE_API std::optional<APNSMode> apnsModeFromRawValue(std::string_view rawValue) noexcept;

enum class APNSAction { register_, unRegister };
/// "register", "unregister".
OMCORE_API const char* rawValue(APNSAction action) noexcept;
/// Exactly "register" or "unregister"; nothing for any other text.
OMCORE_API std::optional<APNSAction> apnsActionFromRawValue(std::string_view rawValue) noexcept;

/// One device's registration data.
struct OMCORE_API APNSActionInfo {
  /// "CNS" when made with the constructor.
  std::string nfChannel = "CNS";
  /// "IOS" when made with the constructor.
  std::string operatingSystem = "IOS";
  std::string osVersion;
  std::string deviceName;
  /// The host app's identifier.
  std::string appID;
  APNSMode apnsMode = APNSMode::release;
  /// The install id `OMNotificationServiceUtil::fetchINSId` answered.
  std::string installID;
  /// The push service's device token as the host renders it.
  std::string deviceToken;

  APNSActionInfo(std::string osVersion, std::string deviceName, std::string appID, APNSMode apnsMode,
                 std::string installID, std::string deviceToken);

  friend bool operator==(const APNSActionInfo&, const APNSActionInfo&) = default;
};

/// The wire keys of the registration body and query.
struct OMCORE_API APNSAPIParamKeys {
  APNSAPIParamKeys() = delete;
  static constexpr const char* mode = "apnsmode";
  static constexpr const char* insID = "insid";
  static constexpr const char* deviceToken = "nfid";
  static constexpr const char* appID = "appid";
  static constexpr const char* deviceInfo = "dinfo";
  static constexpr const char* operatingSystem = "appos";
  static constexpr const char* osInfo = "sinfo";
  static constexpr const char* channel = "nfchannel";
  static constexpr const char* applinkname = "appLinkName";
  static constexpr const char* sharedBy = "sharedBy";
};

/// Asks the platform for this device's install id: POST "api/v2/pushnotification/installid", with
/// "appLinkName" from the host file in a portal app. The reply's "result"."installId" must be a
/// JSON text (`CommonError::responseError(invalidJSON)` otherwise).
class OMCORE_API APNSinstallidAPIService {
 public:
  using ResultType = std::string;
  APNSinstallidAPIService();
  Promise<std::string> execute() const;
  Request customUrlRequest;
};

/// Registers (POST) or unregisters (DELETE) the device: "api/v2/pushnotification" with, in a portal
/// app, "appLinkName" from the host file, else the cached signed-in user's ouid as "sharedBy" (none
/// without one), and the same body for both: {"data":{"nfchannel", "sinfo", "dinfo", "appid",
/// "apnsmode", "insid", "nfid", "appos", "allow_new_notification": true, "notification_version":
/// "1"}}. The reply's "message" text is the result; a reply whose "code" is an integer other than
/// 3000 fails with `NotificationError::serverError(message)` (the server said no), one without a
/// text "message" with `CommonError::responseError(invalidJSON)`.
class OMCORE_API APNSAPIService {
 public:
  using ResultType = std::string;
  APNSAPIService(APNSAction apnsAction, const APNSActionInfo& apnsActionInfo);
  Promise<std::string> execute() const;
  Request customUrlRequest;
};

/// The host's push entry points. Each runs one service through `loadAPI`; the completion is called
/// once, on the promise library's default queue. Registration and the install id always go to
/// production (no "environment" or "demo_user_id" header) with "om_language" but never
/// "om_locale"; nothing is stored on the device.
struct OMCORE_API OMNotificationServiceUtil {
  OMNotificationServiceUtil() = delete;

  static void fetchINSId(ResultCompletion<std::string> completionHandler);
  /// The server's message.
  static void registerAPNS(const APNSActionInfo& forAPNSActionInfo, ResultCompletion<std::string> completionHandler);
  /// The server's message.
  static void unRegisterAPNS(const APNSActionInfo& forAPNSActionInfo,
                             ResultCompletion<std::string> completionHandler);
  /// The unread count as text (`APNSGetCountAPIService`).
  static void getnotificationCount(const std::optional<AppContext>& for_,
                                   ResultCompletion<std::string> completionHandler);
  /// Whether the server confirmed the reset (`APNSUpdateCountAPIService`).
  static void resetNotificationCountToZero(const std::optional<AppContext>& for_,
                                           ResultCompletion<bool> completionHandler);
};

}  // namespace omcore
