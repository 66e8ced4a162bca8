/*
 * Tests the reading of notification pages from JSON values in memory, from the raw enum values
 * through a single element to a whole reply. The element tests start from the valid object of
 * `notificationElement` and replace or erase keys in it. `notificationError` and `listError` turn
 * a throw into an optional error, where nothing means that the read succeeded.
 */
#include "omcore/collaboration/NotificationListParser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

using Category = OMNotification::Category;
using ActionType = OMNotification::ActionType;

// Gives a valid element without "environment" and "notified_by". `changes` replaces whole
// top-level values and does not merge them: a "notification_content" holding just a message leaves
// the element without a title, which the missing-title cases rely on.
JSON notificationElement(JSON changes = JSON::object()) {
  JSON e = {
      {"category", 1},
      {"is_read", false},
      {"notification_content", {{"title", "Mentioned"}, {"message", "Ann mentioned you"}}},
      {"action_type", 1},
      {"notification_id", "n-1"},
      {"notification_time", "2024-03-05 10:00:00"},
  };
  for (auto& [key, value] : changes.items()) {
    // A discarded value leaves the default in place. It does not remove the key; `without` does
    // that.
    if (value.is_discarded()) continue;
    e[key] = value;
  }
  return e;
}

// Takes the object by value, so the erase works on the function's own copy.
JSON without(JSON object, const std::string& key) {
  object.erase(key);
  return object;
}

// The conversion has to happen inside the catch block, where the exception is still the current
// one. Catching everything lets a wrong kind of exception show up as a mismatch with the expected
// error.
std::optional<Error> notificationError(const JSON& from) {
  try {
    NotificationInfoNewParser::notification(from);
  } catch (...) {
    return exported::errorFromCurrentException();
  }
  return std::nullopt;
}

OMNotificationList parseList(const JSON& reply) { return NotificationListParser{JSONDictionary(reply)}.parse(); }

// The parsed list is dropped, as the callers compare only the error or its absence.
std::optional<Error> listError(const JSON& reply) {
  try {
    parseList(reply);
  } catch (...) {
    return exported::errorFromCurrentException();
  }
  return std::nullopt;
}

TEST(NotificationRawValuesTest, CategoryAndActionTypeAcceptOnlyTheirValues) {
  // The range runs past both ends of the two enums. Among the categories -1 is valid but 0 is not,
  // so a plain check from lowest to highest would be wrong. An accepted value must also convert
  // back to the same number.
  for (std::int64_t value = -3; value <= 10; ++value) {
    SCOPED_TRACE(value);
    auto category = categoryFromRawValue(value);
    EXPECT_EQ(category.has_value(), value == -1 || (value >= 1 && value <= 7));
    if (category) {
      EXPECT_EQ(rawValue(*category), value);
    }
    auto action = actionTypeFromRawValue(value);
    EXPECT_EQ(action.has_value(), value >= 0 && value <= 2);
    if (action) {
      EXPECT_EQ(rawValue(*action), value);
    }
  }
  EXPECT_EQ(categoryFromRawValue(3), Category::blueprintTransistion);
  EXPECT_EQ(categoryFromRawValue(7), Category::mobileOnlyFormNotification);
  EXPECT_EQ(actionTypeFromRawValue(2), ActionType::button);
}

// Compares whole notifications. The title, message, id and time in `expected` are the defaults of
// `notificationElement`; the other values come from the changes passed in.
TEST(NotificationInfoNewParserTest, ReadsAFullElement) {
  auto n = NotificationInfoNewParser::notification(
      notificationElement({{"category", 2}, {"is_read", true}, {"action_type", 2}, {"environment", "stage"},
               {"notified_by", "Ann"}}));
  OMNotification expected;
  expected.category = Category::approval;
  expected.isRead = true;
  expected.notificationContent = OMNotification::NotificationContent("Mentioned", "Ann mentioned you");
  expected.actionType = ActionType::button;
  expected.notificationID = "n-1";
  expected.notificationTime = "2024-03-05 10:00:00";
  expected.environment = Environment::stage;
  expected.notifiedBy = "Ann";
  EXPECT_EQ(n, expected);
}

TEST(NotificationInfoNewParserTest, ConvertsCategoryEnvironmentAndIds) {
  struct Case {
    const char* title;
    JSON changes;
    Category category;
    std::optional<Environment> environment;
    std::string notificationID;
  };
  // Categories 0 and 8 match no enumerator and fall back to `unknown`, while -1 is the raw value
  // of `unknown` itself, so the three look alike afterwards. The numeric id 12345678901 does not
  // fit in 32 bits and must still come out with all its digits.
  const std::vector<Case> cases = {
      {"category 0 is unknown", {{"category", 0}}, Category::unknown, std::nullopt, "n-1"},
      {"category 8 is unknown", {{"category", 8}}, Category::unknown, std::nullopt, "n-1"},
      {"category -1 is unknown", {{"category", -1}}, Category::unknown, std::nullopt, "n-1"},
      {"category as text", {{"category", "6"}}, Category::announcement, std::nullopt, "n-1"},
      {"production gives none", {{"environment", "production"}}, Category::recordMentions, std::nullopt, "n-1"},
      {"development", {{"environment", "development"}}, Category::recordMentions, Environment::development, "n-1"},
      {"other word", {{"environment", "Stage"}}, Category::recordMentions, std::nullopt, "n-1"},
      {"numeric id", {{"notification_id", 12345678901}}, Category::recordMentions, std::nullopt, "12345678901"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto n = NotificationInfoNewParser::notification(notificationElement(c.changes));
    EXPECT_EQ(n.category, c.category);
    EXPECT_EQ(n.environment, c.environment);
    EXPECT_EQ(n.notificationID, c.notificationID);
    // No case sets "notified_by", so it stays empty whatever else changes.
    EXPECT_EQ(n.notifiedBy, std::nullopt);
  }
}

TEST(NotificationInfoNewParserTest, FailsOnTheFirstMissingKeyAndOnAnUnknownAction) {
  struct Case {
    const char* title;
    JSON from;
    ParsingError expected;
  };
  // Each input has a single fault, so the error must name exactly that key. Actions 3 and -1 lie
  // just outside the valid 0 to 2 and give a type mismatch, because the key is there and converts
  // to an integer.
  const std::vector<Case> cases = {
      {"no category", without(notificationElement(), "category"), ParsingError::valueNotFound("category")},
      {"category not a number", notificationElement({{"category", "x"}}), ParsingError::valueNotFound("category")},
      {"is_read as other text", notificationElement({{"is_read", "yes"}}), ParsingError::valueNotFound("is_read")},
      {"no content", without(notificationElement(), "notification_content"), ParsingError::valueNotFound("notification_content")},
      {"no title", notificationElement({{"notification_content", {{"message", "m"}}}}), ParsingError::valueNotFound("title")},
      {"no message", notificationElement({{"notification_content", {{"title", "t"}}}}), ParsingError::valueNotFound("message")},
      {"no action", without(notificationElement(), "action_type"), ParsingError::valueNotFound("action_type")},
      {"no id", without(notificationElement(), "notification_id"), ParsingError::valueNotFound("notification_id")},
      {"no time", without(notificationElement(), "notification_time"), ParsingError::valueNotFound("notification_time")},
      {"action 3", notificationElement({{"action_type", 3}}), ParsingError::valueTypeMismatch("Invalid Action Type")},
      {"action -1", notificationElement({{"action_type", -1}}), ParsingError::valueTypeMismatch("Invalid Action Type")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(notificationError(c.from), std::optional<Error>(c.expected));
  }
}

// Element "b" has an unknown action and "c" has no title, so both are dropped. Element "a" stays,
// with category 8 read as `unknown`, which leaves "a" and "d" in that order.
TEST(NotificationListParserTest, BadElementsAreDroppedAndTheRestKeepTheirOrder) {
  // In nlohmann's brace syntax, a list made up of pairs that begin with a string becomes an object
  // and any other list an array. The four elements are objects, not such pairs, so "notifications"
  // is an array, while "meta" with its one pair is an object.
  JSON reply = {
      {"notifications",
       {notificationElement({{"notification_id", "a"}, {"category", 8}}), notificationElement({{"notification_id", "b"}, {"action_type", 3}}),
        notificationElement({{"notification_id", "c"}, {"notification_content", {{"message", "no title"}}}}),
        notificationElement({{"notification_id", "d"}})}},
      {"meta", {{"is_saturated", "false"}}},
  };
  auto list = parseList(reply);
  EXPECT_FALSE(list.isSaturated);
  ASSERT_EQ(list.notifications.size(), 2u);
  EXPECT_EQ(list.notifications[0].notificationID, "a");
  EXPECT_EQ(list.notifications[0].category, Category::unknown);
  EXPECT_EQ(list.notifications[1].notificationID, "d");
}

// An empty array is a valid page, not a missing key, and the text "true" sets the flag just as the
// Boolean does.
TEST(NotificationListParserTest, AnEmptySaturatedPage) {
  auto list = parseList(JSON::parse(R"({"notifications":[],"meta":{"is_saturated":true}})"));
  EXPECT_EQ(list, (OMNotificationList{true, {}}));
  EXPECT_TRUE(parseList(JSON::parse(R"({"notifications":[],"meta":{"is_saturated":"true"}})")).isSaturated);
}

TEST(NotificationListParserTest, ErrorRepliesAndMissingKeys) {
  struct Case {
    const char* title;
    const char* reply;
    std::optional<Error> expected;  // nullopt: the page is read
  };
  // The first reply would be a valid page without its code and message, and 3000 is refused like
  // any other code. With a code alone, the error check lets the reply through and the missing list
  // is reported; with a message alone, the page is read. For the flag, the number 1 and the text
  // "TRUE" both count as not found.
  const std::vector<Case> cases = {
      {"code and message beside a valid page",
       R"({"code":3000,"message":"Try later","notifications":[],"meta":{"is_saturated":true}})",
       NotificationError::serverError("Try later")},
      {"code as numeric text", R"({"code":"2930","message":"bad"})", NotificationError::serverError("bad")},
      {"code without message", R"({"code":2930,"meta":{"is_saturated":true}})",
       ParsingError::valueNotFound("notifications")},
      {"message without code", R"({"message":"x","notifications":[],"meta":{"is_saturated":true}})", std::nullopt},
      {"notifications not objects", R"({"notifications":[1],"meta":{"is_saturated":true}})",
       ParsingError::valueNotFound("notifications")},
      {"no meta", R"({"notifications":[]})", ParsingError::valueNotFound("meta")},
      {"meta not an object", R"({"notifications":[],"meta":[]})", ParsingError::valueNotFound("meta")},
      {"no is_saturated", R"({"notifications":[],"meta":{}})", ParsingError::valueNotFound("is_saturated")},
      {"is_saturated a number", R"({"notifications":[],"meta":{"is_saturated":1}})",
       ParsingError::valueNotFound("is_saturated")},
      {"is_saturated other text", R"({"notifications":[],"meta":{"is_saturated":"TRUE"}})",
       ParsingError::valueNotFound("is_saturated")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Comparing the optionals covers both outcomes: an expected nullopt matches only when nothing
    // was thrown.
    EXPECT_EQ(listError(JSON::parse(c.reply)), c.expected);
  }
}

}  // namespace
}  // namespace omcore
