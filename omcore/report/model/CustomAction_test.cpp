/*
 * Checks how custom actions are read from JSON, and how menu item types are read from text and
 * compared. The custom action tests share one valid object: each takes its own copy, changes a key
 * where needed and looks at the action or at the error that `testing::thrownError` hands back. The
 * menu tests build their values directly and need no fixture.
 */
#include "omcore/report/model/CustomAction.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/report/model/Menu.h"
#include "testing/Await.h"

namespace omcore {
namespace {

// The valid object mixes the accepted forms on purpose: Booleans as JSON values and as texts,
// button types as the number 2 and the text "1", and a bulk prompt with no buttons. Changing a
// value here changes what several tests cover.
nlohmann::ordered_json customActionTestObject() {
  return nlohmann::ordered_json::parse(R"({
    "functionid": "f1", "displayname": "Approve", "iscriteria": false, "isreportheader": "true",
    "iseachrecord": true, "ismenuaction": "false", "workflowlinkname": "approve_flow",
    "singlerecordconfirmmessage": {"message": {"content": "Approve it?"},
                                   "buttons": [{"label": "No", "type": 2}, {"label": "Yes", "type": "1"}]},
    "bulkrecordconfirmmessage": {"message": {"content": "Approve them?"}, "buttons": []}
  })");
}

TEST(CustomAction, ReadsEveryField) {
  const CustomAction action{JSONDictionary(customActionTestObject())};
  EXPECT_EQ(action.functionId, "f1");
  EXPECT_EQ(action.displayName, "Approve");
  EXPECT_EQ(action.workFlowLinkName, "approve_flow");
  EXPECT_FALSE(action.isCriteria);
  EXPECT_TRUE(action.isReportHeader);
  EXPECT_TRUE(action.isEachRecord);
  EXPECT_FALSE(action.isMenuAction);
  ASSERT_TRUE(action.singleRecordConfirmation.has_value());
  EXPECT_EQ(action.singleRecordConfirmation->message, "Approve it?");
  // Type 2 gives `cancel` and the text "1" gives `default_`. Comparing whole lists also fixes the
  // order of the buttons.
  EXPECT_EQ(action.singleRecordConfirmation->actions,
            (std::vector<CustomAction::Confirmation::Action>{{"No", AlertActionStyle::cancel},
                                                             {"Yes", AlertActionStyle::default_}}));
  ASSERT_TRUE(action.multipleRecordConfirmation.has_value());
  EXPECT_EQ(action.multipleRecordConfirmation->message, "Approve them?");
  // An empty button list still makes a present confirmation, unlike a missing list, which makes it
  // absent.
  EXPECT_TRUE(action.multipleRecordConfirmation->actions.empty());
}

TEST(CustomAction, AMissingOrUnusableRequiredKeyFailsNamingIt) {
  // These are the keys the constructor requires; a new required key has to be added here to be
  // covered.
  const char* keys[] = {"functionid",   "displayname", "iscriteria",      "isreportheader",
                        "iseachrecord", "ismenuaction", "workflowlinkname"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    // The null value is a marker for erasing the key, not a value that gets stored. The empty
    // array is the unusable value, as it is neither a text, a number nor a Boolean.
    for (const auto& replacement : {nlohmann::ordered_json(), nlohmann::ordered_json::array()}) {
      auto object = customActionTestObject();
      if (replacement.is_null()) {
        object.erase(key);
      } else {
        object[key] = replacement;
      }
      const auto error = testing::thrownError([&] { (void)CustomAction(JSONDictionary(object)); });
      // Stops the test when nothing was thrown, since the next line dereferences the optional.
      ASSERT_TRUE(error.has_value());
      EXPECT_TRUE(*error == ParsingError::valueNotFound(key)) << error->description();
    }
  }
  // The first one missing in reading order is named.
  auto object = customActionTestObject();
  // The later key is erased too, so the test fails if "workflowlinkname" is ever read before the
  // Booleans, as its place among the members would make it in an initializer list.
  object.erase("workflowlinkname");
  object.erase("iscriteria");
  const auto error = testing::thrownError([&] { (void)CustomAction(JSONDictionary(object)); });
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(*error == ParsingError::valueNotFound("iscriteria"));
}

TEST(CustomAction, ValueKindsOfTheRequiredKeys) {
  struct Case {
    const char* key;
    nlohmann::ordered_json value;
    bool accepted;
  };
  // Texts take numbers such as 12 and 1.5 but not a Boolean, and an empty text counts as present.
  // Booleans given as text must match exactly, so "TRUE" and "yes" fail, and so does the number 1.
  const Case cases[] = {
      {"functionid", 12, true},         {"functionid", true, false},     {"displayname", 1.5, true},
      {"iscriteria", "true", true},     {"iscriteria", "TRUE", false},   {"iscriteria", 1, false},
      {"ismenuaction", "yes", false},   {"workflowlinkname", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
    auto object = customActionTestObject();
    object[c.key] = c.value;
    // Compares only whether reading failed; which key the error names is checked in the test
    // above.
    EXPECT_EQ(!testing::thrownError([&] { (void)CustomAction(JSONDictionary(object)); }).has_value(), c.accepted);
  }
}

TEST(CustomAction, AConfirmationThatCannotBeReadIsAbsentAndTheActionStands) {
  struct Case {
    const char* name;
    nlohmann::ordered_json confirmation;
  };
  // Each entry breaks one step of reading a prompt: the message, its content, the button list, a
  // single button or the prompt object itself.
  const Case cases[] = {
      {"message without content", nlohmann::ordered_json::parse(R"({"message":{},"buttons":[]})")},
      {"message not an object", nlohmann::ordered_json::parse(R"({"message":"Sure?","buttons":[]})")},
      {"no buttons", nlohmann::ordered_json::parse(R"({"message":{"content":"Sure?"}})")},
      {"buttons not a list", nlohmann::ordered_json::parse(R"({"message":{"content":"Sure?"},"buttons":{}})")},
      {"button without label", nlohmann::ordered_json::parse(R"({"message":{"content":"Sure?"},"buttons":[{"type":2}]})")},
      {"button without type", nlohmann::ordered_json::parse(R"({"message":{"content":"Sure?"},"buttons":[{"label":"OK"}]})")},
      {"button type not an integer",
       nlohmann::ordered_json::parse(R"({"message":{"content":"Sure?"},"buttons":[{"label":"OK","type":"cancel"}]})")},
      {"button not an object", nlohmann::ordered_json::parse(R"({"message":{"content":"Sure?"},"buttons":["OK"]})")},
      {"not an object", "Sure?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto object = customActionTestObject();
    // Only the single-record prompt is replaced, so the bulk prompt checked below shows that the
    // failure does not spread.
    object["singlerecordconfirmmessage"] = c.confirmation;
    const CustomAction action{JSONDictionary(object)};
    EXPECT_EQ(action.singleRecordConfirmation, std::nullopt);
    EXPECT_TRUE(action.multipleRecordConfirmation.has_value());
    EXPECT_EQ(action.functionId, "f1");
    EXPECT_EQ(action.workFlowLinkName, "approve_flow");
  }
}

TEST(MenuItemType, ReadsCodesFromMarkupText) {
  struct Case {
    const char* text;
    std::optional<int> code;
  };
  // The codes 0 to 4, 9, 10 and 12 to 15 are known; 5 to 8, 11 and 16 are not. A leading plus and
  // leading zeros are accepted, so "+9" and "009" both give 9, while spaces, trailing letters and
  // a sign without digits are refused. The last text is too large for a 64-bit integer and must
  // give no type, not a wrapped number.
  const Case cases[] = {
      {"0", 0},    {"1", 1},    {"2", 2},    {"3", 3},     {"4", 4},   {"9", 9},     {"10", 10},
      {"12", 12},  {"13", 13},  {"14", 14},  {"15", 15},   {"+9", 9},  {"009", 9},   {"5", std::nullopt},
      {"6", std::nullopt},  {"7", std::nullopt},  {"8", std::nullopt},  {"11", std::nullopt},
      {"16", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt},   {"a", std::nullopt},
      {" 9", std::nullopt}, {"9 ", std::nullopt}, {"9a", std::nullopt}, {"+", std::nullopt},
      {"+-9", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto type = MenuItemType::from(c.text);
    // Once both sides agree on presence, the expected code can be dereferenced wherever a type was
    // read.
    ASSERT_EQ(type.has_value(), c.code.has_value());
    if (type) {
      EXPECT_EQ(type->code(), *c.code);
      EXPECT_EQ(type->customName(), std::nullopt);
    }
  }
  EXPECT_EQ(MenuItemType::from("9")->kind(), MenuItemType::Case::export_);
  EXPECT_EQ(MenuItemType::from("15")->kind(), MenuItemType::Case::exportPdf);
  EXPECT_EQ(MenuItemType::from("12")->kind(), MenuItemType::Case::viewRecord);
  EXPECT_EQ(MenuItemType::from("14")->kind(), MenuItemType::Case::import);
}

TEST(MenuItemType, EqualityGoesByCodeAlone) {
  // The custom name is carried along but takes no part in the comparison, so code that must notice
  // a renamed export has to compare `customName()` itself.
  EXPECT_EQ(MenuItemType::export_("Spreadsheet"), MenuItemType::export_());
  EXPECT_EQ(MenuItemType::export_("Spreadsheet").customName(), "Spreadsheet");
  EXPECT_NE(MenuItemType::export_(), MenuItemType::exportPdf());
  EXPECT_EQ(MenuItemType::exportPdf("A"), MenuItemType::exportPdf("B"));
  EXPECT_NE(MenuItemType::add(), MenuItemType::edit());
  // The enumerators end in an underscore because `export` and `delete` are C++ keywords; the case
  // names drop it.
  EXPECT_STREQ(caseName(MenuItemType::Case::export_), "export");
  EXPECT_STREQ(caseName(MenuItemType::Case::delete_), "delete");
  EXPECT_STREQ(caseName(MenuItemType::Case::bulkEdit), "bulkEdit");

  // `a` and `b` differ only in the custom name of their type, so they are equal, and menus holding
  // them are equal too. The item's own name and function id do count, as the next checks show.
  const MenuItem a(std::string("Export"), MenuItemType::export_("CSV"), std::nullopt);
  const MenuItem b(std::string("Export"), MenuItemType::export_(), std::nullopt);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, MenuItem(std::nullopt, MenuItemType::export_(), std::nullopt));
  EXPECT_NE(a, MenuItem(std::string("Export"), MenuItemType::export_(), std::string("f")));
  EXPECT_EQ(Menu(MenuPosition::header, {a}), Menu(MenuPosition::header, {b}));
  EXPECT_NE(Menu(MenuPosition::header, {a}), Menu(MenuPosition::footer, {a}));
  // As `a` equals `b`, only the number of items tells these two menus apart.
  EXPECT_NE(Menu(MenuPosition::header, {a}), Menu(MenuPosition::header, {a, b}));
}

}  // namespace
}  // namespace omcore
