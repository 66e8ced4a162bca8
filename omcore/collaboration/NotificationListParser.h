#pragma once

#include <optional>
#include <string>

#include "omcore/collaboration/OMNotification.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

namespace omcore {

/// Reads one page of the notification list.
struct OMCORE_API NotificationListParser {
  /// The reply object.
  JSONDictionary reply;

  /// Throws `NotificationError::serverError(message)` for an error reply (a "code" that reads as an
  /// integer together with a "message" that reads as text, whatever the code);
  /// `ParsingError::valueNotFound` of "notifications" (not an array of objects), "meta" (not an
  /// object) or "is_saturated" (neither a JSON Boolean nor the text "true" or "false"). Elements
  /// that do not read as a notification are left out; the others keep their order.
  OMNotificationList parse() const;
};

/// Reads one notification object.
struct OMCORE_API NotificationInfoNewParser {
  /// Throws `ParsingError::valueNotFound` naming the first required key that is missing or does not
  /// convert ("category", "is_read", "notification_content", "title", "message", "action_type",
  /// "notification_id", "notification_time"), and `ParsingError::valueTypeMismatch("Invalid Action
  /// Type")` for an action type other than 0, 1 and 2. A category outside the listed ones is
  /// `unknown`; "environment" gives only `stage` and `development`.
  static OMNotification notification(const JSON& from);
  /// As above, for an element already wrapped.
  static OMNotification notification(const JSONDictionary& from);
};

namespace detail {

/// The message of an error reply of the notification services: the reply has a "code" that reads
/// as an integer (`JSONDictionary::integerAcceptingBooleanOrText`) and a "message" that reads as
/// text (`textAcceptingNumberOrBoolean`). Nothing otherwise.
std::optional<std::string> notificationErrorMessage(const JSONDictionary& reply);

/// Throws `NotificationError::serverError(message)` when `reply` is an error reply.
void throwIfNotificationErrorReply(const JSONDictionary& reply);

/// "stage" and "development"; nothing for "production", any other text or a non-text value.
std::optional<Environment> nonProductionEnvironment(const std::optional<std::string>& text);

}  // namespace detail

}  // namespace omcore
