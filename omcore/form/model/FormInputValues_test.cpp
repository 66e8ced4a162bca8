/*
 * Checks how a plain text becomes the transit value of each kind of field, and for phone numbers
 * also what a field holds once that value is set on it. Most tests build a field, call
 * `Form::createInputValue` and compare the result with an expected `InputValues` or look inside
 * it. The builders preselect old values on purpose, so that a test can tell a replaced selection
 * from one that was left alone.
 */
#include <gtest/gtest.h>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/reference/PhoneCodeAssetHelper.h"

namespace omcore {
namespace {

using In = InputValues;

// The class and the field type are chosen separately, so one class can stand in for several types,
// as `SingleLineField` does for all but one of the text kinds.
template <class Kind>
Field inputValueField(FieldType type) {
  return Kind(FieldBase{.fieldType = type, .linkName = "f"});
}

Field inputValueMultiselect(std::vector<Choice> choices) {
  MultiselectField field(FieldBase{.fieldType = FieldType::multiselect, .linkName = "m"});
  field.fieldValue.choices = std::move(choices);
  // The old selection is not among the choices the tests pass in, so it would show up at once if
  // it were carried over.
  field.fieldValue.selectedChoices = {Choice("old", "Old")};
  return field;
}

// Index 0 is the text part and index 1 the choice part, and the tests rely on these positions.
// Both kinds get the same choices, so that the same text shows how an address and a name differ.
Field inputValueComposite(FieldType type) {
  TextSubField first;
  first.linkName = "first_name";
  first.fieldValue = TextFieldValue("Old");
  SingleSelectChoiceSubField choice;
  choice.linkName = type == FieldType::address ? "country" : "prefix";
  choice.fieldValue.choices = {Choice("DE", "Germany"), Choice("Mr.", "Mr.")};
  choice.fieldValue.selectedChoice = Choice("Mr.", "Mr.");
  if (type == FieldType::address) {
    AddressField field(FieldBase{.fieldType = type, .linkName = "a"});
    field.subFields = {first, choice};
    return field;
  }
  NameField field(FieldBase{.fieldType = type, .linkName = "n"});
  field.subFields = {first, choice};
  return field;
}

TEST(FormInputValues, TextKindsTakeTheTextAsItIs) {
  for (FieldType type : {FieldType::singleLine, FieldType::number, FieldType::date, FieldType::formula,
                         FieldType::notes, FieldType::password, FieldType::email}) {
    // The sample has outer spaces, a comma and an entity, so trimming, splitting or decoding it
    // would make the comparison fail.
    EXPECT_EQ(Form::createInputValue("  12, 5 &amp; ", inputValueField<SingleLineField>(type)),
              In::textFieldValue("  12, 5 &amp; "))
        << caseName(type);
  }
  EXPECT_EQ(Form::createInputValue("x", inputValueField<QuvaField>(FieldType::quva)), In::textFieldValue("x"));
}

TEST(FormInputValues, DecisionBoxTakesTrueOrFalseInAnyCase) {
  const Field box = inputValueField<DecisionBox>(FieldType::decisionBox);
  // "1" and "yes" show that only the two words count, and " true" that white space is not trimmed.
  const std::vector<std::pair<std::string, In>> cases = {
      {"true", In::decisionFieldValue(true)}, {"TRUE", In::decisionFieldValue(true)},
      {"False", In::decisionFieldValue(false)}, {"", In::noValueFound()},
      {"1", In::noValueFound()},              {" true", In::noValueFound()},
      {"yes", In::noValueFound()},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Form::createInputValue(text, box), expected) << text;
}

TEST(FormInputValues, DropdownSelectsTheDecodedTextWithoutExtendingTheChoices) {
  DropdownField dropdown(FieldBase{.fieldType = FieldType::dropdown, .linkName = "d"});
  dropdown.fieldValue.choices = {Choice("a", "A")};
  dropdown.fieldValue.allChoicesLoaded = true;
  // "a" is also the key of the only choice, whose value is "A". The expected selection is still
  // "a" with the value "a", as the list is not consulted.
  for (const auto& [text, decoded] : std::vector<std::pair<std::string, std::string>>{
           {"Salt &amp; Pepper", "Salt & Pepper"}, {"a", "a"}, {"", ""}}) {
    const In value = Form::createInputValue(text, dropdown);
    const auto* selection = value.getIf<In::Case::singleSelectChoiceFieldValue>();
    ASSERT_NE(selection, nullptr) << text;
    EXPECT_EQ(selection->fieldValue.selectedChoice, Choice::undecoded(decoded, decoded));
    // The selected text must not be added to the choices, even though it is none of them.
    EXPECT_EQ(selection->fieldValue.choices, dropdown.fieldValue.choices);
    EXPECT_TRUE(selection->fieldValue.allChoicesLoaded);
  }
  EXPECT_EQ(Form::createInputValue("x", inputValueField<RadioField>(FieldType::radio)).kind(),
            In::Case::singleSelectChoiceFieldValue);
}

TEST(FormInputValues, MultiselectSelectsTheNamedKeysInChoiceOrder) {
  const Field field = inputValueMultiselect({Choice("x", "X"), Choice("y", "Y"), Choice("z", "Z")});
  // The first text names z before x but selects x first, and "nope" is dropped. "X" selects
  // nothing: it is the value of a choice, while the match is on the key and respects case.
  const std::vector<std::pair<std::string, std::vector<Choice>>> cases = {
      {" z , x,\n nope ", {Choice("x", "X"), Choice("z", "Z")}},
      {"x,x", {Choice("x", "X")}},
      {"", {}},
      {"X", {}},
  };
  for (const auto& [text, selected] : cases) {
    const In value = Form::createInputValue(text, field);
    const auto* multi = value.getIf<In::Case::multiSelectChoiceFieldValue>();
    ASSERT_NE(multi, nullptr) << text;
    EXPECT_EQ(multi->fieldValue.selectedChoices, selected) << text;
    EXPECT_EQ(multi->fieldValue.choices.size(), 3u);
  }
}

TEST(FormInputValues, URLAndPhoneNumber) {
  const Field url = inputValueField<UrlField>(FieldType::url);
  EXPECT_EQ(Form::createInputValue("https://x.example", url), In::urlFieldValue("https://x.example", "", ""));
  // From a link element the address, the title and the inner text are taken, in that order.
  EXPECT_EQ(Form::createInputValue("<a href=\"https://x.example\" title=\"T\">Go</a>", url),
            In::urlFieldValue("https://x.example", "T", "Go"));

  PhoneNumberField phone(FieldBase{.fieldType = FieldType::phoneNumber, .linkName = "p"});
  phone.defaultCountry = "+49";
  // Without a "+" the country comes from the field, here from its default, as nothing is selected
  // yet.
  EXPECT_EQ(Form::createInputValue("15112345678", phone), In::phoneNumberFieldValue("+49", "15112345678"));
  EXPECT_EQ(Form::createInputValue("+919876543210", phone), In::phoneNumberFieldValue("+91", "9876543210"));
  // A lone "+" holds no calling code, so the default country is used and the "+" stays in the
  // number.
  EXPECT_EQ(Form::createInputValue("+", phone), In::phoneNumberFieldValue("+49", "+"));
  // A selected country goes before the default: the expected code changes from "+49" to "+43".
  phone.countryFieldValue.selectedChoice = Choice("at", "+43");
  EXPECT_EQ(Form::createInputValue("6641234", phone), In::phoneNumberFieldValue("+43", "6641234"));
}

TEST(FormInputValues, APhoneTextSetOnAFieldFindsItsRegion) {
  // `before` is the region selected before the text is set, or nothing for a field without a
  // selection. `region` and `number` are what the field must hold afterwards.
  struct Case {
    const char* text;
    std::optional<std::string> before;
    std::string region;
    std::string number;
  };
  const std::vector<Case> cases = {
      // A shared code keeps the field's own region of it, else gives the code's main region.
      {"+44 7700 900123", "je", "je", " 7700 900123"},
      {"+44 7700 900123", "in", "gb", " 7700 900123"},
      {"+447700900123", std::nullopt, "gb", "7700900123"},
      {"+1 416 555 0123", "ca", "ca", " 416 555 0123"},
      {"+7 701 123 4567", "kz", "kz", " 701 123 4567"},
      // An area-code region is found however the digits are spaced.
      {"+1 876 555 1234", "us", "jm", " 555 1234"},
      {"+1-876-555-1234", std::nullopt, "jm", "-555-1234"},
      {"+18765551234", "us", "jm", "5551234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PhoneNumberField phone(FieldBase{.fieldType = FieldType::phoneNumber, .linkName = "p"});
    // The full list of calling codes is loaded into the field, as it would be in a form that
    // offers every country.
    phone.countryFieldValue.choices = PhoneCodeAssetHelper::phoneCodeChoiceList();
    if (c.before) phone.countryFieldValue.selectedChoice = PhoneCodeAssetHelper::choiceForRegion(*c.before);
    // Two steps are tested together: the text is turned into a transit value, and setting that
    // value settles the region, taking the earlier selection into account.
    const std::optional<Field> set = setValueFor(phone, Form::createInputValue(c.text, phone));
    ASSERT_TRUE(set.has_value());
    const auto* changed = set->typeCast<PhoneNumberField>();
    EXPECT_EQ(changed->countryFieldValue.selectedChoice, PhoneCodeAssetHelper::choiceForRegion(c.region));
    // The separators after the code stay in the number, hence the leading space or dash in the
    // expected texts.
    EXPECT_EQ(changed->numberFieldValue.value(), c.number);
    // The code and the rest give back the digits of the text.
    std::string digits;
    // Guards against digits lost or doubled at the cut. For "+1 876 555 1234" the number keeps
    // 5551234, so the selected code has to supply 1876.
    std::string rebuilt;
    for (char ch : std::string(c.text)) {
      if (ch >= '0' && ch <= '9') digits.push_back(ch);
    }
    for (char ch : changed->countryFieldValue.selectedChoice->value + c.number) {
      if (ch >= '0' && ch <= '9') rebuilt.push_back(ch);
    }
    EXPECT_EQ(rebuilt, digits);
  }
}

TEST(FormInputValues, CompositeFieldsUpdateOnePart) {
  // Gives null when the value is of another case, which the `ASSERT_NE` checks catch before the
  // parts are read.
  auto parts = [](const In& value) { return value.getIf<In::Case::compositeFieldValue>(); };
  const Field address = inputValueComposite(FieldType::address);
  const Field name = inputValueComposite(FieldType::name);

  const In street = Form::createInputValue("Ada &amp; Co", name, "first_name");
  ASSERT_NE(parts(street), nullptr);
  const auto& text = std::get<TextSubField>(parts(street)->fieldValue[0]).fieldValue;
  EXPECT_EQ(text.value(), "Ada &amp; Co");  // a text part takes the text undecoded
  // The part remembers the value it had before the text was set.
  EXPECT_EQ(text.previousValue(), "Old");

  // The case differs from the list's "Germany", yet the address takes over the list's own choice
  // with its key "DE".
  const In country = Form::createInputValue("germany", address, "country");
  EXPECT_EQ(std::get<SingleSelectChoiceSubField>(parts(country)->fieldValue[1]).fieldValue.selectedChoice,
            Choice("DE", "Germany"));
  // The same text on a name also needs a match in the list, but the selection then holds the text
  // as typed.
  const In prefix = Form::createInputValue("germany", name, "prefix");
  EXPECT_EQ(std::get<SingleSelectChoiceSubField>(parts(prefix)->fieldValue[1]).fieldValue.selectedChoice,
            Choice("germany", "germany"));
  // A part named with a canonically equal text ("é" as one code point or as "e" and an accent).
  Field accented = address;
  // The edit is made on a copy; `address` must keep its part "country", which is asked for again
  // further on.
  std::get<SingleSelectChoiceSubField>(accented.edit<AddressField>()->subFields[1]).linkName = "r\xC3\xA9gion";
  const In byAccent = Form::createInputValue("germany", accented, "re\xCC\x81gion");
  ASSERT_NE(parts(byAccent), nullptr);
  EXPECT_EQ(std::get<SingleSelectChoiceSubField>(parts(byAccent)->fieldValue[1]).fieldValue.selectedChoice,
            Choice("DE", "Germany"));
  // An unknown country is not an error: the parts are returned with the earlier selection "Mr."
  // still in place.
  const In unknown = Form::createInputValue("Atlantis", address, "country");
  ASSERT_NE(parts(unknown), nullptr);
  EXPECT_EQ(std::get<SingleSelectChoiceSubField>(parts(unknown)->fieldValue[1]).fieldValue.selectedChoice,
            Choice("Mr.", "Mr."));
  // No part name, an empty one and one that the field does not have all give no value, although
  // the field itself could take the text.
  for (const std::optional<std::string_view>& part :
       {std::optional<std::string_view>(), std::optional<std::string_view>(""),
        std::optional<std::string_view>("middle")}) {
    EXPECT_EQ(Form::createInputValue("x", name, part), In::noValueFound());
  }
}

TEST(FormInputValues, OtherKindsGiveNoValue) {
  // Kinds without a conversion from text. Each is built with its own class, so the result depends
  // on the field type and not on a failed cast.
  const std::vector<Field> fields = {
      inputValueField<ImageField>(FieldType::image),
      inputValueField<SubFormField>(FieldType::subForm),
      inputValueField<CRMField>(FieldType::crm),
      inputValueField<UserSingleSelectField>(FieldType::usersSingleSelect),
      inputValueField<ARField>(FieldType::ar),
      inputValueField<AutoNumberField>(FieldType::autoNumber),
  };
  for (const Field& field : fields) {
    EXPECT_EQ(Form::createInputValue("anything", field), In::noValueFound()) << caseName(field->fieldType());
  }
}

}  // namespace
}  // namespace omcore
