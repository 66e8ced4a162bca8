/*
 * Checks the value types of form fields and the Choice entries they hold. The tests cover raw kind
 * texts, how a text value tracks its previous and remembered texts, and how choices are decoded,
 * stored, compared and looked up. The last group covers how selections join the option list and
 * which members equality looks at. Most tests build small values inline and assert after each
 * step, so the order of the calls within a test matters.
 */
#include "omcore/form/model/FieldValues.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "testing/Await.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

TEST(FieldValueTypes, ReadExactlyTheirRawTexts) {
  const std::vector<std::pair<FieldValueType, std::string_view>> texts{
      {FieldValueType::text, "text"},         {FieldValueType::singleSelectChoice, "singleSelectChoice"},
      {FieldValueType::multiSelectChoice, "multiSelectChoice"}, {FieldValueType::media, "media"},
      {FieldValueType::image, "image"},       {FieldValueType::decision, "decision"},
      {FieldValueType::crm, "crm"},           {FieldValueType::ar, "ar"}};
  // Checks both directions for each kind, so a table entry out of step with the enum fails here.
  for (const auto& [type, text] : texts) {
    EXPECT_EQ(rawValue(type), text);
    EXPECT_EQ(fieldValueTypeFromRawValue(text), type);
  }
  // The lookup compares whole texts: a capital letter or a trailing space is enough to miss.
  EXPECT_EQ(fieldValueTypeFromRawValue("Text"), std::nullopt);
  EXPECT_EQ(fieldValueTypeFromRawValue(""), std::nullopt);
  EXPECT_EQ(fieldValueTypeFromRawValue("crm "), std::nullopt);
}

TEST(TextFieldValues, AssignmentKeepsTheReplacedText) {
  TextFieldValue value("A");
  EXPECT_EQ(value.value(), "A");
  // The constructor bypasses `setValue`, so nothing has been replaced or remembered yet.
  EXPECT_EQ(value.previousValue(), "");
  EXPECT_EQ(value.currentValue(), "");
  value.setValue("B");
  EXPECT_EQ(value.value(), "B");
  // The flag starts out set, so the previous text comes from the shown value A, although the
  // remembered text was still empty.
  EXPECT_EQ(value.previousValue(), "A");
  EXPECT_EQ(value.currentValue(), "B");
  value.setValue("C");
  EXPECT_EQ(value.previousValue(), "B");
  EXPECT_EQ(value.currentValue(), "C");
  EXPECT_EQ(value.type, FieldValueType::text);
}

// Follows the flag through two cleared assignments and one ordinary one. After "Z" then "A" the
// remembered text is A; cleared assignments of B and X both report A as previous, and the ordinary
// Y then reports X.
TEST(TextFieldValues, AClearedFlagTakesThePreviousTextFromTheRememberedOne) {
  TextFieldValue value("Z");
  value.setValue("A");  // value A, remembered A
  value.setShouldSetPreviousValue(false);
  value.setValue("B");  // value B, remembered still A
  EXPECT_EQ(value.previousValue(), "A");
  EXPECT_EQ(value.currentValue(), "A");
  // Each assignment sets the flag again, so it has to be cleared anew before the next one.
  EXPECT_TRUE(value.shouldSetPreviousValue());

  value.setShouldSetPreviousValue(false);
  value.setValue("X");
  // Previous is A and not the replaced B, because B was never remembered.
  EXPECT_EQ(value.previousValue(), "A");
  EXPECT_EQ(value.value(), "X");
  EXPECT_EQ(value.currentValue(), "A");
  EXPECT_TRUE(value.shouldSetPreviousValue());

  // The next ordinary assignment takes the shown text again.
  value.setValue("Y");
  EXPECT_EQ(value.previousValue(), "X");
  EXPECT_EQ(value.currentValue(), "Y");
  value.setPreviousValue("P");
  EXPECT_EQ(value.previousValue(), "P");
  EXPECT_EQ(value.value(), "Y");
}

TEST(Choices, DecodeEntitiesWhenBuiltFromServerTexts) {
  const Choice choice("a &lt; b", "&#72;i &amp;&amp; bye");
  EXPECT_EQ(choice.key, "a < b");
  EXPECT_EQ(choice.value, "Hi && bye");
  // `undecoded` keeps the text as given, entities included.
  EXPECT_EQ(Choice::undecoded("a &lt; b", "x").key, "a &lt; b");
  // Decoded once: "&amp;lt;" stands for the text "&lt;".
  EXPECT_EQ(Choice("&amp;lt;", "v").key, "&lt;");
}

TEST(Choices, ReadFromJSONDictionariesAndPlainObjects) {
  // A numeric key is accepted through JSONDictionary and read as the text "12", while
  // `fromDictionary` below gives nothing for the same key.
  const JSONDictionary numeric(JSON{{"key", 12}, {"value", "Twelve &amp; more"}});
  const Choice read(numeric);
  EXPECT_EQ(read.key, "12");
  EXPECT_EQ(read.value, "Twelve & more");
  EXPECT_EQ(Choice::fromDictionary(JSON{{"key", 12}, {"value", "Twelve"}}), std::nullopt);
  EXPECT_EQ(Choice::fromDictionary(JSON{{"key", "k&gt;"}, {"value", "v"}}), Choice::undecoded("k>", "v"));
  EXPECT_EQ(Choice::fromDictionary(JSON{{"key", "k"}}), std::nullopt);
  EXPECT_EQ(Choice::fromDictionary(JSON::array()), std::nullopt);

  // Builds a Choice from the JSON and returns the error this throws, so that each case below is
  // one comparison.
  const auto missingKeyError = [](const JSON& json) {
    return testing::thrownError([&] { (void)Choice(JSONDictionary(json)); });
  };
  EXPECT_EQ(missingKeyError(JSON{{"value", "v"}}), Error(ParsingError::valueNotFound("key")));
  // Both entries are unusable here, and the error names the key, which shows that the key is
  // reported first.
  EXPECT_EQ(missingKeyError(JSON{{"key", JSON::array()}, {"value", JSON::object()}}),
            Error(ParsingError::valueNotFound("key")));
  // A null value counts as not found, not as a wrong type.
  EXPECT_EQ(missingKeyError(JSON{{"key", "k"}, {"value", nullptr}}), Error(ParsingError::valueNotFound("value")));
}

TEST(Choices, StoredFormRoundTripsWithoutDecoding) {
  // The value contains entity text on purpose: decoding on either the write or the read would turn
  // it into "<India>" and fail the test.
  const Choice choice = Choice::undecoded("in", "&lt;India&gt;");
  const JSON stored = choice.encodedJSON();
  EXPECT_EQ(stored.dump(), R"({"key":"in","value":"&lt;India&gt;"})");
  EXPECT_EQ(Choice::fromEncodedJSON(stored).value, "&lt;India&gt;");
  EXPECT_EQ(testing::thrownError([] { (void)Choice::fromEncodedJSON(JSON{{"value", "v"}}); }),
            Error(ParsingError::valueNotFound("key")));
  // A number in the stored form is a type mismatch, unlike a missing entry; numbers are not turned
  // into text here.
  EXPECT_EQ(testing::thrownError([] { (void)Choice::fromEncodedJSON(JSON{{"key", "k"}, {"value", 3}}); }),
            Error(ParsingError::valueTypeMismatch("value")));
  // JSON that is not an object reports the missing key.
  EXPECT_EQ(testing::thrownError([] { (void)Choice::fromEncodedJSON(JSON("text")); }),
            Error(ParsingError::valueNotFound("key")));
}

TEST(Choices, CompareAsUnicodeTextAndLookUpValuesIgnoringCase) {
  // The first key ends in a single precomposed é, the second in e followed by a combining acute
  // accent. The bytes differ but the choices are equal.
  EXPECT_EQ(Choice::undecoded("caf\xC3\xA9", "x"), Choice::undecoded("cafe\xCC\x81", "x"));
  EXPECT_NE(Choice::undecoded("k", "Value"), Choice::undecoded("k", "value"));
  const std::vector<Choice> pairs{Choice::undecoded("First_Name", "Ann"), Choice::undecoded("FIRST_NAME", "Bob"),
                                  Choice::undecoded("\xC3\x84mter", "Office")};
  // Two keys match when case is ignored, and the first in the list wins.
  EXPECT_EQ(valueFor(pairs, "first_name"), "Ann");
  EXPECT_EQ(valueFor(pairs, "\xC3\xA4mter"), "Office");  // Ä lower-cased to ä
  EXPECT_EQ(valueFor(pairs, "last_name"), std::nullopt);
  EXPECT_EQ(valueFor({}, "first_name"), std::nullopt);
}

TEST(ChoiceValues, SingleSelectionIsAppendedOnlyWhenAllOptionsAreLoaded) {
  const Choice a = Choice::undecoded("a", "A");
  // Same key as `a` but another value, so it counts as a different option and gets appended.
  const Choice shouted = Choice::undecoded("a", "A!");
  SingleSelectChoiceFieldValue value({a}, shouted);
  value.allChoicesLoaded = false;
  value.appendSelectedChoiceIfRequired();
  EXPECT_EQ(value.choices, std::vector<Choice>{a});
  value.allChoicesLoaded = true;
  value.appendSelectedChoiceIfRequired();
  // The second call finds the option added by the first and leaves the list at two entries.
  value.appendSelectedChoiceIfRequired();
  EXPECT_EQ(value.choices, (std::vector<Choice>{a, shouted}));
  SingleSelectChoiceFieldValue nothingSelected({a}, std::nullopt);
  nothingSelected.appendSelectedChoiceIfRequired();
  EXPECT_EQ(nothingSelected.choices.size(), 1u);
  EXPECT_FALSE(nothingSelected.existingChoicesCleared);
  EXPECT_TRUE(nothingSelected.modifiedChoices.empty());
}

TEST(ChoiceValues, MultiSelectionsAreAppendedOnceEachInOrder) {
  const Choice a = Choice::undecoded("a", "A");
  const Choice b = Choice::undecoded("b", "B");
  // The repeated `a` in the selection must not produce a second option.
  MultiSelectChoiceFieldValue value({}, {a, b, a}, {}, false);
  value.appendSelectedChoiceIfRequired();
  EXPECT_EQ(value.choices, (std::vector<Choice>{a, b}));
  MultiSelectChoiceFieldValue notLoaded({}, {a}, {}, false);
  notLoaded.allChoicesLoaded = false;
  notLoaded.appendSelectedChoiceIfRequired();
  EXPECT_TRUE(notLoaded.choices.empty());
}

TEST(ChoiceValues, EqualityComparesSelectionsAndOptionsOnly) {
  const Choice a = Choice::undecoded("a", "A");
  const Choice b = Choice::undecoded("b", "B");
  SingleSelectChoiceFieldValue one({a, b}, a, {b}, false);
  // Differs from `one` in the modified choices and the cleared flag, and next in the previous
  // value; none of these affect equality.
  SingleSelectChoiceFieldValue other({a, b}, a, {}, true);
  other.previousValue = b;
  EXPECT_EQ(one, other);
  // The key still matches, so the changed value alone makes the two unequal.
  other.selectedChoice = Choice::undecoded("a", "a");
  EXPECT_NE(one, other);
  EXPECT_NE(SingleSelectChoiceFieldValue({a}, std::nullopt), SingleSelectChoiceFieldValue({a}, a));

  MultiSelectChoiceFieldValue ab({a, b}, {a, b}, {}, false);
  // Same selections in another order, which is enough to differ.
  MultiSelectChoiceFieldValue ba({a, b}, {b, a}, {}, false);
  EXPECT_NE(ab, ba);
  MultiSelectChoiceFieldValue abFlags({a, b}, {a, b}, {a}, true);
  abFlags.allChoicesLoaded = false;
  EXPECT_EQ(ab, abFlags);
  // Here the selections match and only the order of the options differs.
  EXPECT_NE(ab, MultiSelectChoiceFieldValue({b, a}, {a, b}, {}, false));
}

}  // namespace
}  // namespace omcore
