/*
 * Checks how library values turn into JSON and how an image's type is guessed from its bytes. Two
 * builders create an app and a component filled with recognisable values, and the first test
 * converts them, then wraps them in section, workspace and app lists to compare key sets at each
 * nesting level. Values are compared only where key names alone could not reveal a mix-up. The
 * other two tests run a table of byte strings through the type guess and check a notification's
 * case names and nulls.
 */
#include "examples/omcore-demo/DemoValues.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "testing/JSONKeys.h"

namespace omcore::demo {
namespace {

// Copies by iterator range, so zero bytes inside the text reach the guess instead of ending it.
Data bytesOf(const std::string& text) { return Data(text.begin(), text.end()); }

/// An app with every member set to something other than its default.
Application everyMemberApp() {
  // The arguments are positional and many share a type, so a swap still compiles. Texts that could
  // be confused therefore differ: the link name is "sales", the display name "Sales" and the
  // workspace "acme".
  return Application(AppCategory::sharedWithGroup, AppIconType::customImage, std::string("#123456"), "#abcdef",
                     LogoPreference::logo, "sales", std::string("Sales"), "acme", 77, std::string("alice"),
                     std::string("app-1"), std::string("icon-cart"), std::string("team"),
                     Date::fromMillisecondsSince1970(1'700'000'000'000), std::string("dd-MM-yyyy"), true,
                     std::string("Asia/Kolkata"),
                     ThemeInfo(ThemeColor::five, Style::solid, true, "#1", "#2", "#3", "#4",
                               FontDetails(true, "Lato", "2.0")),
                     ApplicatioLayout::bottomBar,
                     Language(LanguageType::userChoiceLanguage, {{"ar", true}}, Language::LanguageInfo{"en", false},
                              "sales", "acme", "app-1"),
                     Features(true), AppType::paidApp, true, false,
                     EnvironmentProperty({Environment::stage, Environment::production}, Environment::stage));
}

/// A component with every optional member present.
Component everyMemberComponent() {
  // The component receives the app through a shared pointer whose local copy ends with this
  // function. The test later reads "Sales" back through the component, so the app's names must
  // outlive the builder.
  auto app = std::make_shared<const Application>(everyMemberApp());
  Component component(app, "Map", "Customer Map", ComponentType::map,
                      ComponentViewProperty(false, ComponentIcon::iconClass("fa-map"), "c-1"),
                      CalendarComponentInfo{Date::fromMillisecondsSince1970(0)},
                      MapComponentInfo(true, 5.0, 59.3, 18.1, MapUnit::KiloMeter), true, ThemeColor::two,
                      EnvironmentInfo{Environment::stage, std::string("u-1")}, std::string("Add"), std::string("Edit"));
  // The open-URL details are added through a setter after construction. The next task is left
  // absent here, yet "nextUrlTask" is still expected among the keys. The encoded query is the
  // plain one with "=" written as %3D.
  component.setOpenUrlInfo(ComponentOpenUrlInfo(std::string("a=1"), RecordInfo("r-1", "All_Customers"), std::nullopt,
                                                std::string("a%3D1"), true));
  return component;
}

// Each list names the members of the library's type: dropping one from the JSON fails here.
TEST(DemoValues, JSONShowsEveryMemberOfEachValue) {
  // The sets are compared for equality, so a key added to the JSON fails as well until it is
  // listed here. Key order plays no part.
  const Application app = everyMemberApp();
  const JSON application = toJSON(app);
  // The app's time zone and its installing flag have no reader for hosts, so they cannot be shown.
  EXPECT_EQ(testing::memberNamesOf(application),
            (std::set<std::string>{"appCategory", "appIconType", "backgroundColor", "foregroundColor", "logoPreference",
                                   "appLinkName", "appDisplayName", "workSpaceName", "workSpaceID", "createdBy",
                                   "appId", "appIconName", "groupName", "creationDate", "dateFormat", "themeInfo",
                                   "layout", "language", "features", "appType", "isOwner", "isEditable",
                                   "environmentProperty"}));
  EXPECT_EQ(testing::memberNamesOf(application["environmentProperty"]),
            (std::set<std::string>{"environments", "currentEnvironment"}));
  EXPECT_EQ(testing::memberNamesOf(application["features"]), (std::set<std::string>{"offline"}));
  EXPECT_EQ(testing::memberNamesOf(application["themeInfo"]),
            (std::set<std::string>{"themeColor", "style", "isCustomColorEnabled", "brandColor", "darkModeColor",
                                   "brandModeFontColor", "darkModeFontColor", "fontDetails"}));
  EXPECT_EQ(testing::memberNamesOf(application["themeInfo"]["fontDetails"]),
            (std::set<std::string>{"isCustomFont", "fontName", "fontVersion"}));
  // "layout" is the direction the language's rule works out.
  EXPECT_EQ(testing::memberNamesOf(application["language"]),
            (std::set<std::string>{"languageArray", "defaultChoiceLanguage", "languageType", "appLinkName",
                                   "appWorkSpaceName", "appID", "layout"}));
  // Link name, workspace and app ID are three neighbouring strings in the Language constructor, so
  // a swap would leave the key set intact. Checking two of the three values is enough: any
  // exchange among them changes at least one of these two.
  EXPECT_EQ(application["language"]["appID"], "app-1");
  EXPECT_EQ(application["language"]["appWorkSpaceName"], "acme");
  // A fatal check, because the next line indexes element 0, which must exist.
  ASSERT_EQ(application["language"]["languageArray"].size(), 1u);
  EXPECT_EQ(testing::memberNamesOf(application["language"]["languageArray"][0]), (std::set<std::string>{"name", "isRTL"}));
  EXPECT_EQ(testing::memberNamesOf(application["language"]["defaultChoiceLanguage"]), (std::set<std::string>{"name", "isRTL"}));

  const Component component = everyMemberComponent();
  const JSON componentJSON = toJSON(component);
  // The component's app appears as its names: workspace, link name and display name.
  EXPECT_EQ(testing::memberNamesOf(componentJSON),
            (std::set<std::string>{"workSpaceName", "appLinkName", "appDisplayName", "componentLinkName",
                                   "componentName", "type", "viewProperty", "calendarComponentInfo",
                                   "mapComponentInfo", "openUrlInfo", "notificationFlag", "applicationThemeColor",
                                   "environmentInfo", "addRecordTitle", "editRecordTitle"}));
  EXPECT_EQ(testing::memberNamesOf(componentJSON["viewProperty"]), (std::set<std::string>{"isHidden", "icon", "componentID"}));
  EXPECT_EQ(testing::memberNamesOf(componentJSON["calendarComponentInfo"]), (std::set<std::string>{"calendarDefaultDate"}));
  // Zero milliseconds is a real date, the start of 1970, and must not be taken for an absent one.
  // The text is UTC with three digits of milliseconds.
  EXPECT_EQ(componentJSON["calendarComponentInfo"]["calendarDefaultDate"], "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(testing::memberNamesOf(componentJSON["mapComponentInfo"]),
            (std::set<std::string>{"isCustomLocation", "radius", "latitude", "longitude", "unit"}));
  // The case name keeps the enumeration's own capitals.
  EXPECT_EQ(componentJSON["mapComponentInfo"]["unit"], "KiloMeter");
  EXPECT_EQ(testing::memberNamesOf(componentJSON["openUrlInfo"]),
            (std::set<std::string>{"queryString", "encodedQueryString", "recordInfo", "nextUrlTask",
                                   "isToRetainQuery"}));
  EXPECT_EQ(testing::memberNamesOf(componentJSON["openUrlInfo"]["recordInfo"]), (std::set<std::string>{"recordID", "viewLinkName"}));
  EXPECT_EQ(testing::memberNamesOf(componentJSON["environmentInfo"]), (std::set<std::string>{"environment", "userID"}));
  EXPECT_EQ(componentJSON["environmentInfo"]["userID"], "u-1");
  // Differs from the link name "sales" only in its first letter, so this catches the two names
  // being exchanged.
  EXPECT_EQ(componentJSON["appDisplayName"], "Sales");

  SectionList list(app, {Section("Customers", "Customers", ComponentIcon::assetIcon(), false, {component})},
                   EnvironmentInfo{Environment::stage, std::nullopt}, true);
  const JSON listJSON = toJSON(list);
  EXPECT_EQ(testing::memberNamesOf(listJSON),
            (std::set<std::string>{"application", "sections", "environmentInfo", "isConnectionReferenced"}));
  ASSERT_EQ(listJSON["sections"].size(), 1u);
  EXPECT_EQ(testing::memberNamesOf(listJSON["sections"][0]),
            (std::set<std::string>{"sectionName", "sectionLinkName", "isHidden", "icon", "components"}));
  // Whole values are compared: a component inside a section must render exactly as it does alone,
  // which spares repeating its key lists here.
  EXPECT_EQ(listJSON["sections"][0]["components"][0], componentJSON);

  const WorkSpace workspace{"acme", 77, true, true, true};
  EXPECT_EQ(testing::memberNamesOf(toJSON(workspace)), (std::set<std::string>{"name", "id", "isMyWorkSpace", "isDefault", "isQ6WorkSpace"}));
  // The default workspace is the one the list marks; it is shown as well.
  EXPECT_EQ(testing::memberNamesOf(toJSON(WorkSpaces{{workspace}})), (std::set<std::string>{"workSpaces", "defaultWorkSpace"}));
  // The default workspace is passed in separately here, whereas WorkSpaces above takes it from its
  // own entries.
  EXPECT_EQ(testing::memberNamesOf(toJSON(AppList({app}, workspace, true, true, true))),
            (std::set<std::string>{"applications", "defaultWorkSpace", "isSuperAdmin", "installApp", "isQ6WorkSpace"}));

  EXPECT_EQ(testing::memberNamesOf(toJSON(UserInfo{"Ada", "Ada L.", true, "en_GB", "ada", "2", "ada@example", "1"})),
            (std::set<std::string>{"displayName", "fullName", "installApp", "localeInfo", "userName", "gender", "email",
                                   "ouid"}));

  // Just the content and the sender are filled in; the remaining members keep their defaults and
  // must still appear as keys.
  OMNotification notification;
  notification.notificationContent = {std::string("Title"), "Message"};
  notification.notifiedBy = "Marco";
  const JSON notificationJSON = toJSON(OMNotificationList{true, {notification}});
  EXPECT_EQ(testing::memberNamesOf(notificationJSON), (std::set<std::string>{"isSaturated", "notifications"}));
  // The content's two members appear as "title" and "message".
  EXPECT_EQ(testing::memberNamesOf(notificationJSON["notifications"][0]),
            (std::set<std::string>{"category", "isRead", "title", "message", "actionType", "notificationID",
                                   "notificationTime", "environment", "notifiedBy"}));
}

TEST(DemoValues, TheContentTypeIsGuessedFromTheFirstBytes) {
  struct Case {
    std::string bytes;
    std::optional<std::string> type;
  };
  // Literals containing zero bytes are given an explicit length, as a string built from a plain
  // literal would stop at the first zero. The PNG case counts 8 signature bytes, 4 length bytes
  // and "IHDR", 16 in all. Both RIFF cases start with the same 8 bytes, so the answer depends on
  // the four that follow, "WEBP" or "WAVE".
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
  // A mismatch does not stop the loop, so one run reports each failing case. PrintToString makes
  // unprintable bytes readable in the message.
  for (const auto& c : cases) {
    EXPECT_EQ(guessContentType(bytesOf(c.bytes)), c.type) << ::testing::PrintToString(c.bytes);
  }
}

TEST(DemoValues, NotificationsShowTheirCaseNamesAndAbsentValuesAsNull) {
  OMNotification notification;
  notification.category = OMNotification::Category::blueprintTransistion;
  notification.actionType = OMNotification::ActionType::button;
  // The title is absent while the message is present, so the two must be converted independently.
  notification.notificationContent = {std::nullopt, "Stage changed"};
  notification.notificationID = "7";
  notification.environment = Environment::stage;
  JSON json = toJSON(OMNotificationList{false, {notification}});
  EXPECT_EQ(json["isSaturated"], false);
  ASSERT_EQ(json["notifications"].size(), 1u);
  // Refers into `json`, which must stay alive and unchanged while `first` is used.
  const JSON& first = json["notifications"][0];
  // Case names are expected letter for letter as the enumeration spells them.
  EXPECT_EQ(first["category"], "blueprintTransistion");
  EXPECT_EQ(first["actionType"], "button");
  EXPECT_TRUE(first["title"].is_null());
  EXPECT_EQ(first["message"], "Stage changed");
  EXPECT_EQ(first["environment"], "stage");
  // The sender was not set above, so its default must come out as null rather than as an empty
  // text.
  EXPECT_TRUE(first["notifiedBy"].is_null());
}

}  // namespace
}  // namespace omcore::demo
