/*
 * Checks how a value passed from one form field is converted for the field that receives it, with
 * every test going through FormParser::shouldUpdatePassedLookupParam. Small builders make choice
 * values and composite parts, and tables of named rows pair a passed value and a receiver with the
 * expected outcome. An outcome is either no result at all or a merged value plus a flag saying
 * whether to update. Two further tests cover what a receiver keeps of its own state when a
 * selection or an AR model is replaced, and the last one covers composites, which are merged part
 * by part.
 */
#include <gtest/gtest.h>

#include "omcore/form/definition/FormParser.h"

namespace omcore {
namespace {

using In = InputValues;

// The selection and the offered choices are set independently, so a selection outside the list can
// be built, as the rows that pass plain text or a decision expect. Passing nullopt gives a value
// with nothing selected.
SingleSelectChoiceFieldValue passedSingle(std::optional<Choice> selected, std::vector<Choice> choices = {}) {
  SingleSelectChoiceFieldValue value;
  value.choices = std::move(choices);
  value.selectedChoice = std::move(selected);
  return value;
}

// An empty selection is a valid argument and makes the passed value that converts to nothing.
MultiSelectChoiceFieldValue passedMulti(std::vector<Choice> selected, std::vector<Choice> choices = {}) {
  MultiSelectChoiceFieldValue value;
  value.choices = std::move(choices);
  value.selectedChoices = std::move(selected);
  return value;
}

SubField passedTextPart(const std::string& linkName, const std::string& text) {
  TextSubField part;
  part.linkName = linkName;
  part.fieldValue = TextFieldValue(text);
  return part;
}

// The part offers no choices of its own; merging looks at the link name and the selection, so none
// are needed.
SubField passedChoicePart(const std::string& linkName, std::optional<Choice> selected) {
  SingleSelectChoiceSubField part;
  part.linkName = linkName;
  part.fieldValue = passedSingle(std::move(selected));
  return part;
}

// One row of the conversion table. An expected value of nullopt stands for a pairing without
// conversion, which differs from a result whose flag is false. The name is printed when a check
// fails, since all rows share the same assertions.
struct PassedCase {
  const char* name;
  In param;
  In receiving;
  std::optional<PassedLookupParamUpdate> expected;
};

std::optional<PassedLookupParamUpdate> passedWrite(In merged) { return PassedLookupParamUpdate{true, std::move(merged)}; }
// Expects a result that carries a merged value but does not ask for an update, as when empty text
// is passed to a text field.
std::optional<PassedLookupParamUpdate> passedKeep(In merged) { return PassedLookupParamUpdate{false, std::move(merged)}; }

TEST(FormPassedLookupParams, ConvertsEveryPairingOfTheTable) {
  // The receivers hold values that differ from most passed ones, so a merge that wrongly kept the
  // old content shows up as a mismatch.
  const In text = In::textFieldValue("old");
  const In decision = In::decisionFieldValue(false);
  const std::vector<Choice> offered = {Choice("a", "A"), Choice("b", "B")};
  // Starts with "a" selected and two choices offered, so a row can show that the selection changes
  // while the list stays.
  const In single = In::singleSelectChoiceFieldValue(passedSingle(Choice("a", "A"), offered));
  const In multi = In::multiSelectChoiceFieldValue(passedMulti({}, offered));
  // Both halves are filled, which lets the phone rows show which half came from the receiver:
  // passing only "111" must give "+91" and "111".
  const In phone = In::phoneNumberFieldValue("+91", "98765");
  // Rows are grouped by the passed kind. Some differ only in a detail that matters: the text
  // "True" does not become a decision while the choice value "TRUE" does, a single select passes
  // on its value while a multi select passes on its keys, and a decision empties the phone's
  // country code while a choice keeps it.
  const std::vector<PassedCase> cases = {
      {"text to text", In::textFieldValue("new"), text, passedWrite(In::textFieldValue("new"))},
      {"empty text to text", In::textFieldValue(""), text, passedKeep(In::textFieldValue(""))},
      {"text to phone stays a text", In::textFieldValue("123"), phone, passedWrite(In::textFieldValue("123"))},
      {"true to decision", In::textFieldValue("true"), decision, passedWrite(In::decisionFieldValue(true))},
      {"false to decision", In::textFieldValue("false"), decision, passedWrite(In::decisionFieldValue(false))},
      {"True to decision", In::textFieldValue("True"), decision, std::nullopt},
      {"text to single", In::textFieldValue("x &amp; y"), single,
       passedWrite(In::singleSelectChoiceFieldValue(passedSingle(Choice::undecoded("x & y", "x & y"), offered)))},
      {"empty text to single", In::textFieldValue(""), single, std::nullopt},
      {"text to multi", In::textFieldValue("a"), multi, std::nullopt},
      {"decision to text", In::decisionFieldValue(true), text, passedWrite(In::textFieldValue("true"))},
      {"decision to decision", In::decisionFieldValue(true), decision, passedWrite(In::decisionFieldValue(true))},
      {"decision to single", In::decisionFieldValue(false), single,
       passedWrite(In::singleSelectChoiceFieldValue(passedSingle(Choice("false", "false"), offered)))},
      {"decision to phone", In::decisionFieldValue(true), phone, passedWrite(In::phoneNumberFieldValue("", "true"))},
      {"single to text", In::singleSelectChoiceFieldValue(passedSingle(Choice("k", "Shown"))), text,
       passedWrite(In::textFieldValue("Shown"))},
      {"single without value to text", In::singleSelectChoiceFieldValue(passedSingle(Choice("k", ""))), text,
       passedKeep(In::textFieldValue(""))},
      {"single TRUE to decision", In::singleSelectChoiceFieldValue(passedSingle(Choice("1", "TRUE"))), decision,
       passedWrite(In::decisionFieldValue(true))},
      {"single yes to decision", In::singleSelectChoiceFieldValue(passedSingle(Choice("1", "yes"))), decision,
       std::nullopt},
      {"single to single, undecoded", In::singleSelectChoiceFieldValue(passedSingle(Choice::undecoded("b", "&amp;"))),
       single, passedWrite(In::singleSelectChoiceFieldValue(passedSingle(Choice::undecoded("b", "&amp;"), offered)))},
      {"single to phone", In::singleSelectChoiceFieldValue(passedSingle(Choice("k", "555"))), phone,
       passedWrite(In::phoneNumberFieldValue("+91", "555"))},
      {"single without selection", In::singleSelectChoiceFieldValue(passedSingle(std::nullopt)), text, std::nullopt},
      {"multi to text joins keys", In::multiSelectChoiceFieldValue(passedMulti({Choice("a", "A"), Choice("b", "B")})),
       text, passedWrite(In::textFieldValue("a,b"))},
      {"multi to multi", In::multiSelectChoiceFieldValue(passedMulti({Choice("b", "B")})), multi,
       passedWrite(In::multiSelectChoiceFieldValue(passedMulti({Choice("b", "B")}, offered)))},
      {"multi to single", In::multiSelectChoiceFieldValue(passedMulti({Choice("b", "B")})), single, std::nullopt},
      {"multi false to decision", In::multiSelectChoiceFieldValue(passedMulti({Choice("False", "x")})), decision,
       passedWrite(In::decisionFieldValue(false))},
      {"multi to phone", In::multiSelectChoiceFieldValue(passedMulti({Choice("7", "x"), Choice("8", "y")})), phone,
       passedWrite(In::phoneNumberFieldValue("+91", "7,8"))},
      {"empty multi", In::multiSelectChoiceFieldValue(passedMulti({})), text, std::nullopt},
      {"phone to text", In::phoneNumberFieldValue("+49", "151"), text, passedWrite(In::textFieldValue("+49151"))},
      {"phone without number to text", In::phoneNumberFieldValue("+49", ""), text,
       passedKeep(In::textFieldValue("+49"))},
      {"phone code only to phone", In::phoneNumberFieldValue("+49", ""), phone,
       passedWrite(In::phoneNumberFieldValue("+49", "98765"))},
      {"phone number only to phone", In::phoneNumberFieldValue("", "111"), phone,
       passedWrite(In::phoneNumberFieldValue("+91", "111"))},
      {"phone to decision", In::phoneNumberFieldValue("+49", "1"), decision, std::nullopt},
      {"url", In::urlFieldValue("https://x", "", ""), text, std::nullopt},
      {"crm", In::crmFieldValue(std::nullopt), text, std::nullopt},
      {"no value", In::noValueFound(), text, std::nullopt},
      {"image", In::imageFieldValue(ImageFieldValue()), In::imageFieldValue(ImageFieldValue()), std::nullopt},
      {"text to image", In::textFieldValue("x"), In::imageFieldValue(ImageFieldValue()), std::nullopt},
      {"ar without model", In::arFieldValue(ARFieldValue()), In::arFieldValue(ARFieldValue()), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto result = FormParser::shouldUpdatePassedLookupParam(c.param, c.receiving);
    // Comparing presence first guards the dereferences below, because a failed ASSERT leaves the
    // test function. The rows after a failing one are therefore not run.
    ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
    // Presence already matched, so an absent result here means the row expected none and is
    // finished.
    if (!result) continue;
    EXPECT_EQ(result->shouldUpdate, c.expected->shouldUpdate) << c.name;
    // The merged value is compared even when the flag is false, so the rows built with passedKeep
    // also fix what is returned alongside it.
    EXPECT_EQ(result->mergedInputValues, c.expected->mergedInputValues) << c.name;
  }
}

// Goes beyond the table by filling the receiver's other single-select fields, to show that
// replacing the selection does not reset them.
TEST(FormPassedLookupParams, ReceivingChoiceValuesKeepEverythingButTheSelection) {
  SingleSelectChoiceFieldValue receiving = passedSingle(Choice("a", "A"), {Choice("a", "A")});
  // These fields are given recognisable contents, so a merge that built a fresh value instead of
  // copying the receiver would fail the checks below.
  receiving.previousValue = Choice("p", "P");
  receiving.allChoicesLoaded = true;
  receiving.existingChoicesCleared = true;
  receiving.modifiedChoices = {Choice("m", "M")};
  const auto result = FormParser::shouldUpdatePassedLookupParam(In::textFieldValue("z"),
                                                                In::singleSelectChoiceFieldValue(receiving));
  // Has to be an ASSERT, because the next statement dereferences the result.
  ASSERT_TRUE(result);
  const auto* merged = result->mergedInputValues.getIf<InputValues::Case::singleSelectChoiceFieldValue>();
  ASSERT_NE(merged, nullptr);
  SingleSelectChoiceFieldValue expected = receiving;
  // Plain text becomes both key and value of the new choice. "z" contains no HTML entity, so
  // decoding leaves it unchanged.
  expected.selectedChoice = Choice("z", "z");
  // Each field is compared separately, so a failure points to the one that was lost.
  EXPECT_EQ(merged->fieldValue.choices, expected.choices);
  EXPECT_EQ(merged->fieldValue.previousValue, expected.previousValue);
  EXPECT_EQ(merged->fieldValue.selectedChoice, expected.selectedChoice);
  EXPECT_TRUE(merged->fieldValue.allChoicesLoaded && merged->fieldValue.existingChoicesCleared);
  EXPECT_EQ(merged->fieldValue.modifiedChoices, expected.modifiedChoices);
}

// The model must come from the passed value while the saturation stays the receiver's, which shows
// that the merge copies selected members and not the whole passed value.
TEST(FormPassedLookupParams, ARValuesTakeThePassedModelAndTags) {
  ARModel model;
  model.id = 7;
  model.name = "Pump";
  ARFieldValue passed(model, {}, ARSaturation{});
  ARFieldValue receiving;
  // Set on the receiver alone, so finding it in the merged value proves where it came from.
  receiving.saturation.isSaturated = true;
  const auto result = FormParser::shouldUpdatePassedLookupParam(In::arFieldValue(passed), In::arFieldValue(receiving));
  // The presence test comes first in the condition, so the flag is read only from an existing
  // result.
  ASSERT_TRUE(result && result->shouldUpdate);
  const auto& merged = result->mergedInputValues.getIf<InputValues::Case::arFieldValue>()->fieldValue;
  EXPECT_EQ(merged.model, model);
  EXPECT_TRUE(merged.saturation.isSaturated);
  // The same passed value, model included, has no conversion into a text field.
  EXPECT_FALSE(FormParser::shouldUpdatePassedLookupParam(In::arFieldValue(passed), In::textFieldValue("x")));
}

// Checks matching by link name, skipped empty values, duplicate names and the update flag, always
// against the same four receiving parts.
TEST(FormPassedLookupParams, CompositeValuesMergePartByPart) {
  // The order matters, because the checks below address parts by index: 0 and 3 share the name
  // first_name, 1 is the choice part without a selection, and 2 is last_name.
  const std::vector<SubField> receiving = {passedTextPart("first_name", "Old"), passedChoicePart("prefix", std::nullopt),
                                           passedTextPart("last_name", "Keep"), passedTextPart("first_name", "Twin")};
  // One composite row: the parts passed in, and what the receiver's parts should hold afterwards.
  // Where nothing is written, the expected texts are simply the receiver's old ones.
  struct Case {
    const char* name;
    std::vector<SubField> passed;
    std::optional<bool> shouldUpdate;  // absent: no result
    std::vector<std::string> texts;    // first_name, last_name, and the second part named first_name
    std::optional<Choice> prefix;
  };
  // The flag and the content can disagree: "Dr." passed to the choice part changes nothing yet
  // reports an update, while a choice passed to a text part reports none. In the first row "Ada"
  // is expected twice because both parts named first_name are written. Passing "A" and then "B"
  // for last_name leaves "B".
  const std::vector<Case> cases = {
      {"every part of a name", {passedTextPart("first_name", "Ada"), passedChoicePart("prefix", Choice("Ms.", "Ms."))},
       true, {"Ada", "Keep", "Ada"}, Choice("Ms.", "Ms.")},
      {"empty values", {passedTextPart("first_name", ""), passedChoicePart("prefix", Choice("", "none"))},
       false, {"Old", "Keep", "Twin"}, std::nullopt},
      {"names no part", {passedTextPart("middle", "X")}, false, {"Old", "Keep", "Twin"}, std::nullopt},
      {"a choice for a text part is passed over", {passedChoicePart("last_name", Choice("k", "v"))}, false,
       {"Old", "Keep", "Twin"}, std::nullopt},
      {"a text for a choice part counts as updated", {passedTextPart("prefix", "Dr.")}, true, {"Old", "Keep", "Twin"},
       std::nullopt},
      {"the later of two parts wins", {passedTextPart("last_name", "A"), passedTextPart("last_name", "B")}, true,
       {"Old", "B", "Twin"}, std::nullopt},
      {"no parts", {}, false, {"Old", "Keep", "Twin"}, std::nullopt},
  };
  // All rows can share one receiving list, since the merge works on a copy and no row sees the
  // changes of another.
  for (const auto& c : cases) {
    const auto result = FormParser::shouldUpdatePassedLookupParam(In::compositeFieldValue(c.passed),
                                                                  In::compositeFieldValue(receiving));
    ASSERT_EQ(result.has_value(), c.shouldUpdate.has_value()) << c.name;
    if (!result) continue;
    EXPECT_EQ(result->shouldUpdate, *c.shouldUpdate) << c.name;
    const auto& merged = result->mergedInputValues.getIf<InputValues::Case::compositeFieldValue>()->fieldValue;
    // Passed parts that match nothing, such as "middle", must not be appended. The ASSERT also
    // stops the test before the indexing below could run past the end.
    ASSERT_EQ(merged.size(), 4u);
    // std::get throws if the part at that index holds another type, so these lines also check that
    // the merge kept the order and kinds of the parts.
    EXPECT_EQ(std::get<TextSubField>(merged[0]).fieldValue.value(), c.texts[0]) << c.name;
    EXPECT_EQ(std::get<TextSubField>(merged[2]).fieldValue.value(), c.texts[1]) << c.name;
    EXPECT_EQ(std::get<TextSubField>(merged[3]).fieldValue.value(), c.texts[2]) << c.name;
    // An unset optional here means that the choice part must still have no selection.
    EXPECT_EQ(std::get<SingleSelectChoiceSubField>(merged[1]).fieldValue.selectedChoice, c.prefix) << c.name;
  }
  // A name or address value passed to a field of another kind converts to nothing.
  EXPECT_FALSE(FormParser::shouldUpdatePassedLookupParam(In::compositeFieldValue({passedTextPart("x", "y")}),
                                                         In::textFieldValue("t")));
}

}  // namespace
}  // namespace omcore
