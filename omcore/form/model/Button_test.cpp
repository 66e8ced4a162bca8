/*
 * Checks both ways of making a button, from a definition entry and from stored JSON, and the
 * integer mappings of the form enumerations. Most tests are tables: each row pairs an input with
 * the value or the exact error it must give, and the input is streamed into the failure message to
 * identify the row. Together they fix the contrast between the two readers: the definition side
 * takes numbers as text and unknown codes, the stored side refuses both.
 */
#include "omcore/form/model/Button.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "testing/Await.h"

namespace omcore {
namespace {

using testing::thrownError;

// One row of a refusal table, shared by the button test and the enumeration test: JSON that must
// not read, and the error it must raise.
struct ButtonStoredCase {
  JSON stored;
  Error expected;
};

// Builds an entry with the four required keys present, so a test varies only the optional ones.
// `members` is pasted in before the closing brace, so it must be empty or begin with a comma, as
// in `, "type": 62`.
JSONDictionary buttonEntry(const std::string& members) {
  return JSONDictionary(JSON::parse(R"({"action_type": 7, "display_name": "Go", "sequence_number": 3,
                                         "link_name": "go")" + members + "}"));
}

TEST(FormButton, ReadsTheTypeCodeWithUnknownForEveryOtherCode) {
  // 65 and 9 lie just outside the known codes, "63" shows that decimal text counts as a number,
  // and true shows that a Boolean does not. The -1 row matches the `unknown` case itself; the
  // other `unknown` rows get there by fallback.
  const std::vector<std::pair<std::string, ButtonType>> cases = {
      {R"(, "type": 62)", ButtonType::submit},   {R"(, "type": 10)", ButtonType::saveAsDraft},
      {R"(, "type": 61)", ButtonType::button},   {R"(, "type": 64)", ButtonType::cancel},
      {R"(, "type": "63")", ButtonType::reset},  {R"(, "type": -1)", ButtonType::unknown},
      {R"(, "type": 0)", ButtonType::unknown},   {R"(, "type": 65)", ButtonType::unknown},
      {R"(, "type": 9)", ButtonType::unknown},   {"", ButtonType::unknown},
      {R"(, "type": "abc")", ButtonType::unknown}, {R"(, "type": true)", ButtonType::unknown},
  };
  for (const auto& [members, type] : cases) {
    EXPECT_EQ(Button(buttonEntry(members)).buttonType(), type) << members;
  }
}

TEST(FormButton, ReadsOnClickFromABooleanOrItsText) {
  // Only a JSON true or the text "true" turns the flag on. The number 1 and the text "yes" give
  // false without an error, since the key is optional.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false}, {R"(, "has_on_click": "yes")", false}, {R"(, "has_on_click": "true")", true},
      {R"(, "has_on_click": true)", true}, {R"(, "has_on_click": 1)", false}, {R"(, "has_on_click": false)", false},
  };
  for (const auto& [members, onClick] : cases) {
    EXPECT_EQ(Button(buttonEntry(members)).onClickExists(), onClick) << members;
  }
}

TEST(FormButton, ReadsEveryMemberAndStartsShownAndEnabled) {
  // The entry carries "is_hidden" and "is_disabled" as true to show that the definition reader
  // does not look at them: both states must still be false below. "action_type" is given as text
  // to show that required integers accept it too.
  const Button button(JSONDictionary(JSON::parse(R"({"action_type": "4", "display_name": 12, "sequence_number": 2,
      "link_name": "approve", "type": 61, "has_on_click": true, "is_hidden": true, "is_disabled": true})")));
  EXPECT_EQ(button.actionType(), 4);
  EXPECT_EQ(button.displayName, "12");  // a number is read as its text
  EXPECT_EQ(button.sequenceNumber(), 2);
  EXPECT_EQ(button.linkName(), "approve");
  EXPECT_EQ(button.buttonType(), ButtonType::button);
  EXPECT_TRUE(button.onClickExists());
  EXPECT_FALSE(button.isHidden);
  EXPECT_FALSE(button.isDisabled);
}

TEST(FormButton, NamesTheFirstMissingRequiredKeyInReadingOrder) {
  // The second row lacks both "action_type" and "link_name" and must name the former, which pins
  // the reading order. The rows with true or 1.5 show that an unreadable value is reported just
  // like a missing one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"display_name": "Go", "sequence_number": 1, "link_name": "go"})", "action_type"},
      {R"({"display_name": "Go", "sequence_number": 1})", "action_type"},
      {R"({"action_type": 1, "sequence_number": 1, "link_name": "go"})", "display_name"},
      {R"({"action_type": 1, "display_name": true, "sequence_number": 1, "link_name": "go"})", "display_name"},
      {R"({"action_type": 1, "display_name": "Go", "link_name": "go"})", "sequence_number"},
      {R"({"action_type": 1, "display_name": "Go", "sequence_number": 1.5, "link_name": "go"})", "sequence_number"},
      {R"({"action_type": 1, "display_name": "Go", "sequence_number": 1})", "link_name"},
      {R"({"action_type": true, "display_name": "Go", "sequence_number": 1, "link_name": "go"})", "action_type"},
  };
  for (const auto& [entry, key] : cases) {
    const auto error = thrownError([&] { (void)Button(JSONDictionary(JSON::parse(entry))); });
    // An assertion, not an expectation, because the next line dereferences the result and must not
    // run when nothing was thrown.
    ASSERT_TRUE(error) << entry;
    EXPECT_EQ(*error, Error(ParsingError::valueNotFound(key))) << entry;
  }
}

TEST(FormButton, StoredFormRoundTripsEveryMemberInOrder) {
  Button button(JSONDictionary(JSON::parse(R"({"action_type": 9, "display_name": "Later", "sequence_number": 5,
      "link_name": "later", "type": 99, "has_on_click": "true"})")));
  // Set to true so that the round trip carries a value other than the default; a reader that
  // dropped the member would give false and fail.
  button.isHidden = true;
  const JSON stored = button.encodedJSON();
  // Comparing the dumped text checks member order as well as values. The definition's type 99
  // appears as -1, and the text "true" as a JSON Boolean.
  EXPECT_EQ(stored.dump(),
            R"({"actionType":9,"displayName":"Later","sequenceNumber":5,"buttonType":-1,"linkName":"later",)"
            R"("isHidden":true,"isDisabled":false,"onClickExists":true})");
  const Button back = Button::fromEncodedJSON(stored);
  // Encoding the copy again compares every member at once, including those without a check of
  // their own below.
  EXPECT_EQ(back.encodedJSON(), stored);
  EXPECT_TRUE(back.isHidden);
  EXPECT_EQ(back.buttonType(), ButtonType::unknown);
}

TEST(FormButton, StoredFormThatDoesNotReadIsRefused) {
  // A valid stored button from which each row is derived by changing one member, so the error can
  // have only that cause.
  const JSON good = Button(1, "Go", 1, ButtonType::submit, "go", false, false, false).encodedJSON();
  auto with = [&](const char* member, JSON value) {
    // Works on a copy, leaving `good` intact for the other rows.
    JSON stored = good;
    stored[member] = std::move(value);
    return stored;
  };
  auto without = [&](const char* member) {
    JSON stored = good;
    stored.erase(member);
    return stored;
  };
  // 99 is an integer but no case, whereas "62" would be a valid code if it were not text; both
  // give the same error. A null member counts as not found, and a value that is no object is
  // reported with an empty name.
  const std::vector<ButtonStoredCase> cases = {
      {with("buttonType", 99), Error(ParsingError::valueTypeMismatch("buttonType"))},
      {with("buttonType", "62"), Error(ParsingError::valueTypeMismatch("buttonType"))},
      {without("onClickExists"), Error(ParsingError::valueNotFound("onClickExists"))},
      {with("isHidden", 0), Error(ParsingError::valueTypeMismatch("isHidden"))},
      {with("linkName", nullptr), Error(ParsingError::valueNotFound("linkName"))},
      {JSON::array(), Error(ParsingError::valueTypeMismatch(""))},
  };
  for (const auto& [stored, expected] : cases) {
    const auto error = thrownError([&] { (void)Button::fromEncodedJSON(stored); });
    ASSERT_TRUE(error) << stored.dump();
    EXPECT_EQ(*error, expected) << stored.dump();
  }
  EXPECT_FALSE(Button::fromEncodedJSON(with("extra", "ignored")).isHidden);
}

TEST(FormEnums, RawValuesAndTheirCases) {
  // 4 is the gap in the layout codes and 0 lies below them; neither may map to a case.
  const std::vector<std::pair<std::int64_t, std::optional<FormLayoutType>>> layouts = {
      {1, FormLayoutType::topBottom}, {2, FormLayoutType::leftRight}, {3, FormLayoutType::right},
      {5, FormLayoutType::auto_},     {4, std::nullopt},              {0, std::nullopt}};
  for (const auto& [raw, layout] : layouts) EXPECT_EQ(formLayoutTypeFromRawValue(raw), layout) << raw;
  // Here 0 is a real case, `unknownForm`, unlike in the layout table, and -1 is none, unlike for
  // buttons.
  const std::vector<std::pair<std::int64_t, std::optional<FormAccessType>>> accesses = {
      {1, FormAccessType::liveForm},     {2, FormAccessType::viewAddForm}, {3, FormAccessType::editForm},
      {4, FormAccessType::bulkEditForm}, {5, FormAccessType::lookupForm},  {0, FormAccessType::unknownForm},
      {6, std::nullopt},                 {-1, std::nullopt}};
  for (const auto& [raw, access] : accesses) EXPECT_EQ(formAccessTypeFromRawValue(raw), access) << raw;
  EXPECT_EQ(buttonTypeFromRawValue(10), ButtonType::saveAsDraft);
  EXPECT_EQ(buttonTypeFromRawValue(11), std::nullopt);
  // Going from case to integer and back also catches two cases sharing a raw value, since the
  // search would return the earlier one for both.
  for (ButtonType type : allButtonTypes()) EXPECT_EQ(buttonTypeFromRawValue(rawValue(type)), type);
  for (FormAccessType type : allFormAccessTypes()) {
    EXPECT_EQ(formAccessTypeFromRawValue(rawValue(type)), type);
    // Looking up each case by its own name fails if the name array and the case array fall out of
    // step.
    EXPECT_EQ(formAccessTypeFromCaseName(caseName(type)), type);
  }
  for (FormLayoutType type : allFormLayoutTypes()) EXPECT_EQ(formLayoutTypeFromRawValue(rawValue(type)), type);
  // The loops above visit only what the arrays list, so a dropped case would pass them unnoticed;
  // the sizes catch it.
  EXPECT_EQ(allButtonTypes().size(), 6u);
  EXPECT_EQ(allFormAccessTypes().size(), 6u);
}

TEST(FormEnums, AccessAndButtonTypesAreStoredAsBareIntegers) {
  EXPECT_EQ(encodedJSON(FormAccessType::editForm), JSON(3));
  EXPECT_EQ(encodedJSON(FormAccessType::unknownForm), JSON(0));
  EXPECT_EQ(encodedJSON(ButtonType::unknown), JSON(-1));
  EXPECT_EQ(formAccessTypeFromEncodedJSON(JSON(4)), FormAccessType::bulkEditForm);
  EXPECT_EQ(buttonTypeFromEncodedJSON(JSON(63)), ButtonType::reset);
  // 7 has the right type but is no access type, while "3" and true fail on their type. Null alone
  // gives the not found error.
  const std::vector<ButtonStoredCase> refused = {
      {JSON(7), Error(ParsingError::valueTypeMismatch(""))},
      {JSON("3"), Error(ParsingError::valueTypeMismatch(""))},
      {JSON(true), Error(ParsingError::valueTypeMismatch(""))},
      {JSON(nullptr), Error(ParsingError::valueNotFound(""))},
  };
  for (const auto& [json, expected] : refused) {
    EXPECT_EQ(thrownError([&] { (void)formAccessTypeFromEncodedJSON(json); }), expected) << json.dump();
  }
  // 0 is refused for a button type although it is a valid access type, so each enumeration is
  // checked against its own cases.
  EXPECT_EQ(thrownError([&] { (void)buttonTypeFromEncodedJSON(JSON(0)); }), Error(ParsingError::valueTypeMismatch("")));
}

}  // namespace
}  // namespace omcore
