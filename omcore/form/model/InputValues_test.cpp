/*
 * Checks how field values in transit compare with one another, and how they convert to stored
 * field values and back. Small builders make images, sub-fields and AR models that vary in a few
 * chosen details, so a failed expectation points at the detail that matters. Equality is driven by
 * one table of named pairs, while the conversion tests build single values and inspect the kind,
 * text or record that comes out. The shared state is two constant choices.
 */
#include "omcore/form/model/InputValues.h"

#include <gtest/gtest.h>

#include "omcore/form/model/URLUtil.h"

namespace omcore {
namespace {

using IV = InputValues;

const Choice kChoiceA = Choice::undecoded("a", "A");
const Choice kChoiceB = Choice::undecoded("b", "B");

// Fixes the remaining image properties to nothing, so two images from here can differ in title,
// source path and data alone. A missing title stays distinct from a given one, which the row with
// and without a title relies on.
ImageFieldValue imageValueWith(std::optional<std::string> title, std::optional<std::string> path, Data data = {}) {
  return ImageFieldValue(data, std::nullopt, std::nullopt, std::move(path), std::move(title), std::nullopt,
                         std::nullopt);
}

TextSubField textPartNamed(const std::string& linkName, const std::string& text) {
  TextSubField part;
  part.linkName = linkName;
  part.fieldValue = TextFieldValue(text);
  return part;
}

// Both choices are offered whatever is selected, so two parts with the same link name differ in
// their selection alone.
SingleSelectChoiceSubField choicePartNamed(const std::string& linkName, std::optional<Choice> selected) {
  SingleSelectChoiceSubField part;
  part.linkName = linkName;
  part.fieldValue = SingleSelectChoiceFieldValue({kChoiceA, kChoiceB}, std::move(selected));
  return part;
}

// The name is the same for each id, so the id is what tells two of these models apart.
ARModel arModelWithId(std::int64_t id) {
  ARModel model;
  model.id = id;
  model.name = "chair";
  return model;
}

// One row of the equality table. The label is printed when a row fails, and the expected result
// holds for both operand orders.
struct InputEqualityCase {
  const char* name;
  IV left;
  IV right;
  bool equal;
};

TEST(InputValueEquality, FollowsTheRuleOfEachCase) {
  // One annotation serves the AR rows: without models on either side it makes no difference to
  // equality, while with model 1 on both sides a tag on one side makes the values unequal.
  ARTag tag;
  tag.title = "t";
  // The media rows trace a two-step rule: matching paths settle it, otherwise the data decides.
  // Two missing paths count as matching, so data 1 and 2 still compare equal there. With a path on
  // one side the paths differ, so equal data gives equal values and data 1 against 2 does not. For
  // choices, a differing option list is ignored but the order of a multiple selection counts. Two
  // empty composites are unequal, and so is a text part paired with a choice part of the same link
  // name.
  const std::vector<InputEqualityCase> cases{
      {"empty texts", IV::textFieldValue(""), IV::textFieldValue(""), true},
      {"text vs no value", IV::textFieldValue(""), IV::noValueFound(), false},
      {"canonically equal texts", IV::textFieldValue("caf\xC3\xA9"), IV::textFieldValue("cafe\xCC\x81"), true},
      {"different texts", IV::textFieldValue("a"), IV::textFieldValue("A"), false},
      {"flags", IV::decisionFieldValue(true), IV::decisionFieldValue(false), false},
      {"same selection, other options",
       IV::singleSelectChoiceFieldValue(SingleSelectChoiceFieldValue({kChoiceA}, kChoiceA)),
       IV::singleSelectChoiceFieldValue(SingleSelectChoiceFieldValue({kChoiceA, kChoiceB}, kChoiceA)), true},
      {"no selection on either side", IV::singleSelectChoiceFieldValue(SingleSelectChoiceFieldValue({kChoiceA}, {})),
       IV::singleSelectChoiceFieldValue(SingleSelectChoiceFieldValue({}, {})), true},
      {"selection on one side", IV::singleSelectChoiceFieldValue(SingleSelectChoiceFieldValue({}, kChoiceA)),
       IV::singleSelectChoiceFieldValue(SingleSelectChoiceFieldValue({}, {})), false},
      {"selections in another order",
       IV::multiSelectChoiceFieldValue(MultiSelectChoiceFieldValue({}, {kChoiceA, kChoiceB}, {}, false)),
       IV::multiSelectChoiceFieldValue(MultiSelectChoiceFieldValue({}, {kChoiceB, kChoiceA}, {}, false)), false},
      {"media, same path, other data", IV::mediaFieldValue(MediaFieldValue(Data{1}, "/a.pdf")),
       IV::mediaFieldValue(MediaFieldValue(Data{2}, "/a.pdf")), true},
      {"media, no paths, other data", IV::mediaFieldValue(MediaFieldValue(Data{1}, std::nullopt)),
       IV::mediaFieldValue(MediaFieldValue(Data{2}, std::nullopt)), true},
      {"media, one path, same data", IV::mediaFieldValue(MediaFieldValue(Data{1}, "/a.pdf")),
       IV::mediaFieldValue(MediaFieldValue(Data{1}, std::nullopt)), true},
      {"media, one path, other data", IV::mediaFieldValue(MediaFieldValue(Data{1}, "/a.pdf")),
       IV::mediaFieldValue(MediaFieldValue(Data{2}, std::nullopt)), false},
      {"images differing in data only", IV::imageFieldValue(imageValueWith("T", "/p.png", Data{1})),
       IV::imageFieldValue(imageValueWith("T", "/p.png", Data{2})), true},
      {"image with and without title", IV::imageFieldValue(imageValueWith("T", "/p.png")),
       IV::imageFieldValue(imageValueWith(std::nullopt, "/p.png")), false},
      {"url parts", IV::urlFieldValue("u", "t", "l"), IV::urlFieldValue("u", "t", "l"), true},
      {"url title differs", IV::urlFieldValue("u", "t", "l"), IV::urlFieldValue("u", "T", "l"), false},
      {"phone parts", IV::phoneNumberFieldValue("+91", "98"), IV::phoneNumberFieldValue("+91", "98"), true},
      {"phone country differs", IV::phoneNumberFieldValue("+91", "98"), IV::phoneNumberFieldValue("+1", "98"), false},
      {"no CRM records", IV::crmFieldValue(std::nullopt), IV::crmFieldValue(std::nullopt), true},
      {"CRM record on one side", IV::crmFieldValue(CRMFieldValue("1", {}, ModuleType::accounts)),
       IV::crmFieldValue(std::nullopt), false},
      {"CRM id and text, other pairs",
       IV::crmFieldValue(CRMFieldValue("1", {Choice::undecoded("Account_Name", "Acme")}, ModuleType::accounts)),
       IV::crmFieldValue([] {
         // Differs from the left record in the letter case of the first key and in having a second
         // pair. Id 1 and the text Acme are the same on both sides, so equality is expected.
         CRMFieldValue value("1", {Choice::undecoded("account_name", "Acme"), Choice::undecoded("x", "y")},
                             ModuleType::accounts);
         return value;
       }()),
       true},
      {"AR without models, other tags", IV::arFieldValue(ARFieldValue(std::nullopt, {tag}, {})),
       IV::arFieldValue(ARFieldValue(std::nullopt, {}, {})), true},
      {"AR model on the right only", IV::arFieldValue(ARFieldValue(std::nullopt, {}, {})),
       IV::arFieldValue(ARFieldValue(arModelWithId(1), {}, {})), false},
      {"AR same model, other tags", IV::arFieldValue(ARFieldValue(arModelWithId(1), {tag}, {})),
       IV::arFieldValue(ARFieldValue(arModelWithId(1), {}, {})), false},
      {"AR same model and tags", IV::arFieldValue(ARFieldValue(arModelWithId(1), {tag}, {})),
       IV::arFieldValue(ARFieldValue(arModelWithId(1), {tag}, {})), true},
      {"no value", IV::noValueFound(), IV::noValueFound(), true},
      {"empty composites", IV::compositeFieldValue({}), IV::compositeFieldValue({}), false},
      {"composites with equal parts",
       IV::compositeFieldValue({textPartNamed("first", "Ann"), choicePartNamed("prefix", kChoiceA)}),
       IV::compositeFieldValue({textPartNamed("first", "Ann"), choicePartNamed("prefix", kChoiceA)}), true},
      {"composites in another order",
       IV::compositeFieldValue({textPartNamed("first", "Ann"), textPartNamed("last", "Lee")}),
       IV::compositeFieldValue({textPartNamed("last", "Lee"), textPartNamed("first", "Ann")}), false},
      {"composite choice selections differ", IV::compositeFieldValue({choicePartNamed("prefix", kChoiceA)}),
       IV::compositeFieldValue({choicePartNamed("prefix", kChoiceB)}), false},
      {"composite pairs of different kinds decide nothing",
       IV::compositeFieldValue({textPartNamed("x", "1")}), IV::compositeFieldValue({choicePartNamed("x", kChoiceA)}),
       false},
      {"different cases", IV::textFieldValue("1"), IV::decisionFieldValue(true), false},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the label tells
  // which row it was.
  for (const auto& c : cases) {
    EXPECT_EQ(c.left == c.right, c.equal) << c.name;
    // The swapped comparison catches a rule that looks at one operand only, for instance one that
    // checks for an AR model just on the left.
    EXPECT_EQ(c.right == c.left, c.equal) << c.name << " (reversed)";
  }
}

TEST(InputValueConversions, TurnIntoTheStoredValueOfTheMatchingKind) {
  const auto text = IV::getFieldValue(IV::textFieldValue("hello"));
  // Stops the test before the dereferences below, since dereferencing an empty optional is
  // undefined behaviour.
  ASSERT_TRUE(text);
  ASSERT_TRUE(std::holds_alternative<TextFieldValue>(*text));
  EXPECT_EQ(std::get<TextFieldValue>(*text).value(), "hello");
  // The conversion builds a new text value, so it carries no earlier text.
  EXPECT_EQ(std::get<TextFieldValue>(*text).previousValue(), "");
  EXPECT_EQ(fieldValueType(*text), FieldValueType::text);

  // The two parts are joined without a separator: +91 and 9876 give +919876.
  const auto phone = IV::getFieldValue(IV::phoneNumberFieldValue("+91", "9876"));
  EXPECT_EQ(std::get<TextFieldValue>(*phone).value(), "+919876");

  // With an address present the anchor markup is written in full: an empty title still leaves its
  // attribute in place, and an empty link name leaves nothing between the tags.
  const auto url = IV::getFieldValue(IV::urlFieldValue("https://x.test/a", "", ""));
  EXPECT_EQ(std::get<TextFieldValue>(*url).value(), "<a href='https://x.test/a' title='' target='_blank'></a>");
  // With all three parts empty the result is a stored empty text, neither an anchor around nothing
  // nor a missing value.
  const auto emptyURL = IV::getFieldValue(IV::urlFieldValue("", "", ""));
  ASSERT_TRUE(emptyURL);
  EXPECT_EQ(std::get<TextFieldValue>(*emptyURL).value(), "");

  const auto decision = IV::getFieldValue(IV::decisionFieldValue(true));
  EXPECT_TRUE(std::get<DecisionFieldValue>(*decision).value);
  EXPECT_EQ(fieldValueType(*decision), FieldValueType::decision);

  // Sets the members that equality ignores, then reads them back one by one. Comparing whole
  // choice values would look at the selection alone and could not show that these members survive
  // the conversion.
  SingleSelectChoiceFieldValue single({kChoiceA}, kChoiceA, {kChoiceB}, true);
  single.previousValue = kChoiceB;
  const auto stored = IV::getFieldValue(IV::singleSelectChoiceFieldValue(single));
  // Refers into the optional above, which therefore has to stay a named variable while the checks
  // run.
  const auto& kept = std::get<SingleSelectChoiceFieldValue>(*stored);
  EXPECT_EQ(kept.previousValue, kChoiceB);
  EXPECT_TRUE(kept.existingChoicesCleared);
  EXPECT_EQ(kept.modifiedChoices, std::vector<Choice>{kChoiceB});

  const auto crm = IV::getFieldValue(IV::crmFieldValue(CRMFieldValue("7", {}, ModuleType::cases)));
  EXPECT_EQ(std::get<CRMFieldValue>(*crm).id, "7");
  EXPECT_EQ(fieldValueType(*crm), FieldValueType::crm);

  // These three inputs have no single stored value, so the optional is empty. A composite gives
  // nothing here even when its parts have values; its parts are converted through the overload for
  // composite fields.
  EXPECT_EQ(IV::getFieldValue(IV::crmFieldValue(std::nullopt)), std::nullopt);
  EXPECT_EQ(IV::getFieldValue(IV::compositeFieldValue({textPartNamed("a", "b")})), std::nullopt);
  EXPECT_EQ(IV::getFieldValue(IV::noValueFound()), std::nullopt);
}

// Covers the overload that returns a vector: results line up with the sub-fields by index, and
// each keeps its own kind, here a choice followed by two texts.
TEST(InputValueConversions, ACompositeFieldGivesOneStoredValuePerPart) {
  NameField name(FieldBase{.fieldType = FieldType::name, .linkName = "Name"});
  name.subFields = {choicePartNamed("prefix", kChoiceA), textPartNamed("first", "Ann"), textPartNamed("last", "Lee")};
  // The cast picks the composite overload explicitly, so the result is a list and not an optional.
  const std::vector<FieldValue> values = IV::getFieldValue(static_cast<const CompositeFieldProtocol&>(name));
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(std::get<SingleSelectChoiceFieldValue>(values[0]).selectedChoice, kChoiceA);
  EXPECT_EQ(std::get<TextFieldValue>(values[1]).value(), "Ann");
  EXPECT_EQ(std::get<TextFieldValue>(values[2]).value(), "Lee");
  // A name field without sub-fields gives an empty list. The temporary field lives until the end
  // of the full expression, long enough for the call.
  EXPECT_TRUE(IV::getFieldValue(static_cast<const CompositeFieldProtocol&>(
                                    NameField(FieldBase{.fieldType = FieldType::name, .linkName = "N"})))
                  .empty());
}

TEST(InputValueConversions, AStoredValueGivesItsCurrentText) {
  TextFieldValue text("A");
  text.setValue("B");
  // From here on, setting a text leaves the remembered one alone, so the value becomes C while the
  // remembered text remains B.
  text.setShouldSetPreviousValue(false);
  text.setValue("C");  // remembered text stays B
  // The next check means something only while the two texts differ; if both were C, it could not
  // tell which one the conversion reads.
  ASSERT_NE(text.currentValue(), text.value());
  EXPECT_EQ(getValue(FieldValue(text)), IV::textFieldValue("C"));
  EXPECT_EQ(getValue(FieldValue(DecisionFieldValue(true))), IV::decisionFieldValue(true));
  // Compares the case alone; the next line adds that a stored record does not turn into an empty
  // selection.
  EXPECT_EQ(getValue(FieldValue(CRMFieldValue("1", {}, ModuleType::users))).kind(), IV::Case::crmFieldValue);
  EXPECT_NE(getValue(FieldValue(CRMFieldValue("1", {}, ModuleType::users))), IV::crmFieldValue(std::nullopt));
  EXPECT_EQ(getValue(FieldValue(ARFieldValue())).kind(), IV::Case::arFieldValue);
  EXPECT_EQ(getValue(FieldValue(ImageFieldValue())).kind(), IV::Case::imageFieldValue);
  EXPECT_EQ(getValue(FieldValue(MediaFieldValue())).kind(), IV::Case::mediaFieldValue);
  // The expected value offers a choice that the stored one does not. They still match, because
  // choice values compare by selection.
  EXPECT_EQ(getValue(FieldValue(MultiSelectChoiceFieldValue({}, {kChoiceA}, {}, false))),
            IV::multiSelectChoiceFieldValue(MultiSelectChoiceFieldValue({kChoiceB}, {kChoiceA}, {}, false)));
}

}  // namespace
}  // namespace omcore
