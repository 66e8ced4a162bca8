#pragma once

#include <optional>
#include <string>

#include "omcore/collaboration/AppContext.h"
#include "omcore/collaboration/OMNotification.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Fetches one page of the signed-in user's in-app notifications ("api/v2/notifications").
class OMCORE_API NotificationListAPIService {
 public:
  using ResultType = OMNotificationList;

  /// The query parameter names of the list request.
  struct Keys {
    static constexpr const char* channel = "channel";
    static constexpr const char* filter_type = "filter_type";
    static constexpr const char* filter_value = "filter_value";
    static constexpr const char* application_id = "application_id";
    static constexpr const char* scope_id = "scope_id";
    static constexpr const char* appLinkName = "appLinkName";
  };

  /// Builds the GET request at once. Query items in order: "filter_value", "filter_type" and
  /// "last_notification_id", each only when given, then the app-context items (see
  /// `detail::appendAppContextParameters`; without a context none are added, the list is every
  /// app's, and "Please do provide AppContext model" is a debug trace). No language items; the
  /// host's environment selection applies.
  NotificationListAPIService(std::optional<AppContext> with, std::optional<std::string> lastNotificationID,
                             std::optional<std::string> filterType, std::optional<std::string> filterValue);

  /// Sends the request on a transport of its own and reads the reply with `NotificationListParser`
  /// on the promise library's default queue.
  Promise<OMNotificationList> execute() const;

  Request customUrlRequest;
};

}  // namespace omcore
