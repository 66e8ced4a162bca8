#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/core/Environment.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// One in-app notification of the signed-in user.
struct OMCORE_API OMNotification {
  /// What the notification is about; the raw value is the reply's "category" number.
  enum class Category : std::int64_t {
    recordMentions = 1,
    approval = 2,
    blueprintTransistion = 3,
    workflow = 4,
    sorlaTask = 5,
    announcement = 6,
    mobileOnlyFormNotification = 7,
    unknown = -1,
  };

  /// What tapping the notification does; the raw value is the reply's "action_type" number.
  enum class ActionType : std::int64_t { none = 0, redirection = 1, button = 2 };

  struct NotificationContent {
    std::string message{};
    std::optional<std::string> title{};

    NotificationContent() = default;
    NotificationContent(std::optional<std::string> title, std::string message);

    friend bool operator==(const NotificationContent&, const NotificationContent&) = default;
  };

  Category category = Category::unknown;
  bool isRead = false;
  NotificationContent notificationContent{};
  ActionType actionType = ActionType::none;
  std::string notificationID{};
  /// As the server sends it; not read as a date.
  std::string notificationTime{};
  /// Absent means production.
  std::optional<Environment> environment{};
  /// The reply's "notified_by".
  std::optional<std::string> notifiedBy{};

  friend bool operator==(const OMNotification&, const OMNotification&) = default;
};

OMCORE_API std::int64_t rawValue(OMNotification::Category category) noexcept;
/// The eight listed values (-1 included); nothing for any other number.
OMCORE_API std::optional<OMNotification::Category> categoryFromRawValue(std::int64_t rawValue) noexcept;
OMCORE_API std::int64_t rawValue(OMNotification::ActionType actionType) noexcept;
/// 0, 1 and 2 only.
OMCORE_API std::optional<OMNotification::ActionType> actionTypeFromRawValue(std::int64_t rawValue) noexcept;

/// One page of notifications.
struct OMCORE_API OMNotificationList {
  /// True when the server has no further page.
  bool isSaturated = false;
  /// In reply order.
  std::vector<OMNotification> notifications{};

  friend bool operator==(const OMNotificationList&, const OMNotificationList&) = default;
};

/// One choice of the notification list's application filter.
struct OMCORE_API OMNotificationApp {
  /// The application's display name.
  std::string display_name{};
  /// The name of the application's workspace.
  std::string workSpace{};
  /// Sent as "filter_value" when this entry is the chosen filter.
  std::string filterValue{};
  /// The host marks the chosen entry; the framework never sets it.
  bool isSelected = false;

  friend bool operator==(const OMNotificationApp&, const OMNotificationApp&) = default;
};

}  // namespace omcore
