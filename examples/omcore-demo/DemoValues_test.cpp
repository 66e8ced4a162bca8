#include "examples/omcore-demo/DemoValues.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace omcore::demo {
namespace {

Data bytesOf(const std::string& text) { return Data(text.begin(), text.end()); }

TEST(DemoValues, TheContentTypeIsGuessedFromTheFirstBytes) {
  struct Case {
    std::string bytes;
    std::optional<std::string> type;
  };
  const Case cases[] = {
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "image/png"},
      {"\xFF\xD8\xFF\xE0rest", "image/jpeg"},
      {"GIF89a....", "image/gif"},
      {"GIF87a....", "image/gif"},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), std::nullopt},  // a RIFF file that is no image
      {"BM" + std::string(30, '\0'), "image/bmp"},
      {"BM", std::nullopt},  // too short for a bitmap header
      {"  <?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"<html><body>not an image</body></html>", std::nullopt},
      {"\x89PN", std::nullopt},  // a cut-off PNG signature
      {"{\"code\":2900}", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(guessContentType(bytesOf(c.bytes)), c.type) << ::testing::PrintToString(c.bytes);
  }
}

TEST(DemoValues, NotificationsShowTheirCaseNamesAndAbsentValuesAsNull) {
  OMNotification notification;
  notification.category = OMNotification::Category::blueprintTransistion;
  notification.actionType = OMNotification::ActionType::button;
  notification.notificationContent = {std::nullopt, "Stage changed"};
  notification.notificationID = "7";
  notification.environment = Environment::stage;
  JSON json = toJSON(OMNotificationList{false, {notification}});
  EXPECT_EQ(json["isSaturated"], false);
  ASSERT_EQ(json["notifications"].size(), 1u);
  const JSON& first = json["notifications"][0];
  EXPECT_EQ(first["category"], "blueprintTransistion");
  EXPECT_EQ(first["actionType"], "button");
  EXPECT_TRUE(first["title"].is_null());
  EXPECT_EQ(first["message"], "Stage changed");
  EXPECT_EQ(first["environment"], "stage");
  EXPECT_TRUE(first["notifiedBy"].is_null());
}

}  // namespace
}  // namespace omcore::demo
