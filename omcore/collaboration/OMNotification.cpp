/*
 * Converts notification categories and action types to and from their reply numbers: encoding is a
 * plain cast, while decoding lists the known numbers so that no other number becomes an enum
 * value.
 */
#include "omcore/collaboration/OMNotification.h"

namespace omcore {

std::int64_t rawValue(OMNotification::Category category) noexcept { return static_cast<std::int64_t>(category); }

std::optional<OMNotification::Category> categoryFromRawValue(std::int64_t rawValue) noexcept {
  using C = OMNotification::Category;
  switch (rawValue) {
    case 1: return C::recordMentions;
    case 2: return C::approval;
    case 3: return C::blueprintTransistion;
    case 4: return C::workflow;
    case 5: return C::sorlaTask;
    case 6: return C::announcement;
    case 7: return C::mobileOnlyFormNotification;
    // -1 is a known value and decodes to `unknown`, while 0 or 8 give nothing, so a caller can
    // tell the two apart.
    case -1: return C::unknown;
    default: return std::nullopt;
  }
}

std::int64_t rawValue(OMNotification::ActionType actionType) noexcept {
  return static_cast<std::int64_t>(actionType);
}

std::optional<OMNotification::ActionType> actionTypeFromRawValue(std::int64_t rawValue) noexcept {
  using A = OMNotification::ActionType;
  switch (rawValue) {
    case 0: return A::none;
    case 1: return A::redirection;
    case 2: return A::button;
    default: return std::nullopt;
  }
}

// The title comes first here although `message` is the first field; two swapped strings would
// still compile.
OMNotification::NotificationContent::NotificationContent(std::optional<std::string> title, std::string message)
    : message(std::move(message)), title(std::move(title)) {}

}  // namespace omcore
