#pragma once

#include <vector>

#include "omcore/collaboration/OMNotification.h"
#include "omcore/core/Request.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Reads the reply of the notification app list.
struct OMCORE_API NotificationChooseAppParser {
  /// The reply object.
  JSONDictionary reply;

  /// One entry per element of "notified_apps" that has "display_name", "filter_value" and
  /// "scope_name" as text (others are left out, the order kept). Throws
  /// `NotificationError::serverError(message)` for an error reply (integer "code" with a text
  /// "message"), else `ParsingError::valueNotFound("notified_apps")` when that is not an array of
  /// objects.
  std::vector<OMNotificationApp> parse() const;
};

/// Lists the applications that have notifications: the choices of the list's application filter
/// ("api/v2/notifications/apps").
class OMCORE_API APNSOMNotificationAppListAPIService {
 public:
  using ResultType = std::vector<OMNotificationApp>;

  /// GET without query or body; no language items; the host's environment selection applies.
  APNSOMNotificationAppListAPIService();

  Promise<std::vector<OMNotificationApp>> execute() const;

  Request customUrlRequest;
};

}  // namespace omcore
