#include "omcore/collaboration/NotificationListParser.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace detail {

std::optional<std::string> optionalString(const JSONDictionary& object, std::string_view key) {
  try {
    return object.stringValue(key);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::optional<std::string> notificationErrorMessage(const JSONDictionary& reply) {
  try {
    reply.intValue("code");
  } catch (const Error&) {
    return std::nullopt;
  }
  return optionalString(reply, "message");
}

void throwIfNotificationErrorReply(const JSONDictionary& reply) {
  if (auto message = notificationErrorMessage(reply)) throw Error(NotificationError::serverError(std::move(*message)));
}

std::optional<Environment> nonProductionEnvironment(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  if (*text == "stage") return Environment::stage;
  if (*text == "development") return Environment::development;
  return std::nullopt;
}

}  // namespace detail

namespace {

bool saturatedFlag(const JSONDictionary& meta) {
  const JSON& object = meta.jsonDict();
  auto found = object.find("is_saturated");
  if (found != object.end()) {
    if (found->is_boolean()) return found->get<bool>();
    if (found->is_string()) {
      const auto& text = found->get_ref<const std::string&>();
      if (text == "true") return true;
      if (text == "false") return false;
    }
  }
  throw Error(ParsingError::valueNotFound("is_saturated"));
}

}  // namespace

OMNotificationList NotificationListParser::parse() const {
  const JSONDictionary& object = reply;
  detail::throwIfNotificationErrorReply(object);
  const auto elements = object.arrayValue<JSONDictionary>("notifications");
  const JSONDictionary meta = object.jsonDictionary("meta");

  OMNotificationList list;
  list.isSaturated = saturatedFlag(meta);
  list.notifications.reserve(elements.size());
  for (const auto& element : elements) {
    try {
      list.notifications.push_back(NotificationInfoNewParser::notification(element.jsonDict()));
    } catch (const Error&) {
      // One unreadable notification must not cost the user the rest of the page.
    }
  }
  return list;
}

OMNotification NotificationInfoNewParser::notification(const JSON& from) {
  if (!from.is_object()) throw Error(ParsingError::valueNotFound("category"));
  const JSONDictionary object(from);

  const std::int64_t category = object.intValue("category");
  const bool isRead = object.boolValue("is_read");
  const JSONDictionary content = object.jsonDictionary("notification_content");
  std::string title = content.stringValue("title");
  std::string message = content.stringValue("message");
  const std::int64_t actionType = object.intValue("action_type");
  std::string notificationID = object.stringValue("notification_id");
  std::string notificationTime = object.stringValue("notification_time");
  const auto environment = detail::optionalString(object, "environment");
  auto notifiedBy = detail::optionalString(object, "notified_by");

  auto action = actionTypeFromRawValue(actionType);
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
