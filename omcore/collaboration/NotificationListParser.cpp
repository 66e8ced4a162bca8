/*
 * Converts a notification list reply into an `OMNotificationList`. `parse()` rules out an error
 * reply, then requires the list and its meta object, and then hands the elements one by one to
 * `NotificationInfoNewParser`. A failure of the page as a whole ends the parse, while a
 * `ParsingError` inside an element costs just that element.
 */
#include "omcore/collaboration/NotificationListParser.h"

#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace detail {

std::optional<std::string> notificationErrorMessage(const JSONDictionary& reply) {
  // Both keys are needed: a reply with code 2930 and no message is not an error reply here, and
  // `parse()` then fails on the missing "notifications".
  if (!reply.integerAcceptingBooleanOrText("code")) return std::nullopt;
  return reply.textAcceptingNumberOrBoolean("message");
}

void throwIfNotificationErrorReply(const JSONDictionary& reply) {
  if (auto message = notificationErrorMessage(reply)) throw Error(NotificationError::serverError(std::move(*message)));
}

std::optional<Environment> nonProductionEnvironment(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // The match is case-sensitive, so "Stage" gives nothing.
  if (*text == "stage") return Environment::stage;
  if (*text == "development") return Environment::development;
  return std::nullopt;
}

}  // namespace detail

namespace {

bool saturatedFlag(const JSONDictionary& meta) {
  if (auto flag = meta.boolAcceptingText("is_saturated")) return *flag;
  throw Error(ParsingError::valueNotFound("is_saturated"));
}

}  // namespace

OMNotificationList NotificationListParser::parse() const {
  const JSONDictionary& object = reply;
  // Has to run before the page is read. A refusal without "notifications" would otherwise surface
  // as a missing key and lose the server's message.
  detail::throwIfNotificationErrorReply(object);
  // An array such as `[1]` fails here as a whole, outside the `try` below, which forgives only
  // objects with unreadable content.
  const auto elements = object.arrayValue<JSONDictionary>("notifications");
  const JSONDictionary meta = object.jsonDictionary("meta");

  OMNotificationList list;
  list.isSaturated = saturatedFlag(meta);
  list.notifications.reserve(elements.size());
  for (const auto& element : elements) {
    try {
      list.notifications.push_back(NotificationInfoNewParser::notification(element));
    } catch (const Error& error) {
      // One unreadable notification must not cost the user the rest of the page.
      if (!error.is<ParsingError>()) throw;
    }
  }
  return list;
}

OMNotification NotificationInfoNewParser::notification(const JSON& from) {
  const std::optional<JSONDictionary> object = JSONDictionary::ifObject(from);
  // Names "category" because that is the first key read from an object, so a non-object fails just
  // as an empty object does.
  if (!object) throw Error(ParsingError::valueNotFound("category"));
  return notification(*object);
}

OMNotification NotificationInfoNewParser::notification(const JSONDictionary& object) {
  // The order of these reads decides which key the error names when several are missing.
  const std::int64_t category = object.intValue("category");
  const bool isRead = object.boolValue("is_read");
  const JSONDictionary content = object.jsonDictionary("notification_content");
  std::string title = content.stringValue("title");
  std::string message = content.stringValue("message");
  const std::int64_t actionType = object.intValue("action_type");
  std::string notificationID = object.stringValue("notification_id");
  std::string notificationTime = object.stringValue("notification_time");
  const auto environment = object.textAcceptingNumberOrBoolean("environment");
  auto notifiedBy = object.textAcceptingNumberOrBoolean("notified_by");

  auto action = actionTypeFromRawValue(actionType);
  // An unknown action refuses the notification, whereas an unknown category is kept: in a list,
  // action 3 drops the element and category 8 stays as `unknown`.
  if (!action) throw Error(ParsingError::valueTypeMismatch("Invalid Action Type"));

  OMNotification notification;
  notification.category = categoryFromRawValue(category).value_or(OMNotification::Category::unknown);
  notification.isRead = isRead;
  notification.notificationContent = OMNotification::NotificationContent(std::move(title), std::move(message));
  notification.actionType = *action;
  notification.notificationID = std::move(notificationID);
  notification.notificationTime = std::move(notificationTime);
  notification.environment = detail::nonProductionEnvironment(environment);
  notification.notifiedBy = std::move(notifiedBy);
  return notification;
}

}  // namespace omcore
