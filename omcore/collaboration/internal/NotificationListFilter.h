#pragma once

// The filter rule of the notification list, shared by the façade's `fetchNewNotifications` and the
// tests of the list service.

#include <optional>
#include <string>

#include "omcore/collaboration/OMNotification.h"

namespace omcore::detail {

/// The "filter_type" and "filter_value" items of a notification-list request.
struct NotificationListFilter {
  std::optional<std::string> filterType;
  std::optional<std::string> filterValue;
};

/// Unread only gives type "1" and value "2" (an app given as well is ignored); otherwise one app
/// gives type "2" and its `filterValue`; otherwise there is no filter.
inline NotificationListFilter notificationListFilter(bool filterUnread,
                                                     const std::optional<OMNotificationApp>& filteredApp) {
  if (filterUnread) return {"1", "2"};
  if (filteredApp) return {"2", filteredApp->filterValue};
  return {};
}

}  // namespace omcore::detail
