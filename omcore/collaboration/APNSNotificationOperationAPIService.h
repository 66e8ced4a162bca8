#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/collaboration/AppContext.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Marks notifications read or unread, or deletes them ("api/v2/notifications").
class OMCORE_API APNSNotificationOperationAPIService {
 public:
  using ResultType = std::string;

  enum class APNSNotificationAction { markAsRead, markAsUnRead, delete_ };

  /// Builds the request at once: PATCH for the two marks, DELETE for `delete_`; no query; always
  /// production (no "environment" header). The JSON body is {"data": D}, D holding in order
  /// "notification_ids" (only when ids are given: no ids means every notification of the
  /// context), "is_read" (true or false for the marks, none for delete), then the context's
  /// "application_id", "scope_id" (a number) and, in an app for portal customers, "appLinkName",
  /// each only when present. Without a context (every app's notifications) "Please do provide
  /// AppContext !!" is a debug trace.
  APNSNotificationOperationAPIService(std::optional<AppContext> with, APNSNotificationAction type,
                                      std::optional<std::vector<std::string>> notificationIDs);

  /// The reply's "status" text. A reply object without a text "status" rejects with
  /// `CommonError::responseError(ResponseError::invalidJSON)`.
  Promise<std::string> execute() const;

  Request customUrlRequest;
};

/// "markAsRead", "markAsUnRead", "delete".
OMCORE_API const char* caseName(APNSNotificationOperationAPIService::APNSNotificationAction action) noexcept;

}  // namespace omcore
