/*
 * Checks what getValue and getPreviousValue return for fields of many kinds, including fields
 * whose type code does not fit their struct. The first test runs a table of prepared fields and
 * then looks closer at details that the table's comparison does not show. The other two cover the
 * media fallbacks and the parts of an address. The helpers give text fields a different old and
 * new text, so that mixing up the two would fail.
 */
#include "omcore/form/model/FieldValueAccess.h"

#include <gtest/gtest.h>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SectionField.h"
#include "omcore/form/model/TextFieldKinds.h"

namespace omcore {
namespace {

using IV = InputValues;

FieldBase readBaseOf(FieldType type, const std::string& linkName = "f") {
  return FieldBase{.fieldType = type, .linkName = linkName};
}

// Setting `now` on a value constructed with `before` makes `before` the previous text; the table's
// "A" to "B" case depends on this.
TextFieldValue readTextMovedFrom(const std::string& before, const std::string& now) {
  TextFieldValue value(before);
  value.setValue(now);
  return value;
}

// The struct and the type code are passed separately, so a case can pair a struct with a code that
// belongs to another kind.
template <class Kind>
Field readTextKind(FieldType type, const std::string& before, const std::string& now) {
  Kind field(readBaseOf(type));
  field.fieldValue = readTextMovedFrom(before, now);
  return field;
}

const Choice kReadIndia = Choice::undecoded("in", "+91");

// One field with both of its expected readings; `previous` is "" where the kind has no previous
// text to report.
struct ReadCase {
  const char* name;
  Field field;
  IV value;
  std::string previous;
};

TEST(ReadingFieldValues, EachKindGivesItsValueAndPreviousText) {
  NotesField notes(readBaseOf(FieldType::notes));
  notes.htmlText = "<p>now</p>";
  notes.previousValue = "<p>before</p>";

  // The three parts have different texts, so a swapped order would show. The address also has the
  // previous text "old", which must not be reported: a URL field gives "".
  UrlField url(readBaseOf(FieldType::url));
  url.urlFieldValue = readTextMovedFrom("old", "https://x.test");
  url.titleFieldValue = TextFieldValue("Home");
  url.linkNameFieldValue = TextFieldValue("Docs");

  PhoneNumberField phone(readBaseOf(FieldType::phoneNumber));
  phone.numberFieldValue = readTextMovedFrom("111", "222");
  phone.countryFieldValue = SingleSelectChoiceFieldValue({kReadIndia}, kReadIndia);
  // No country is selected, so the expected country text is "" next to the number "5".
  PhoneNumberField noCountry(readBaseOf(FieldType::phoneNumber));
  noCountry.numberFieldValue = TextFieldValue("5");

  DropdownField dropdown(readBaseOf(FieldType::dropdown));
  dropdown.fieldValue = SingleSelectChoiceFieldValue({kReadIndia}, kReadIndia);
  CheckboxField checkbox(readBaseOf(FieldType::checkbox));
  checkbox.fieldValue = MultiSelectChoiceFieldValue({kReadIndia}, {kReadIndia}, {}, false);
  DecisionBox decision(readBaseOf(FieldType::decisionBox));
  decision.fieldValue = DecisionFieldValue(true);
  CRMField crm(readBaseOf(FieldType::crm));
  // A record is present but `selectedValue` is not set, so the expected CRM value is empty.
  crm.fieldValue = {CRMFieldValue("1", {}, ModuleType::accounts)};
  IntegrationField integration(readBaseOf(FieldType::integration));
  // The list of choices is empty although one is selected: the selection is read without looking
  // it up among the choices.
  integration.fieldValue = SingleSelectChoiceFieldValue({}, kReadIndia);
  UserMultiSelectField users(readBaseOf(FieldType::usersMultiSelect));
  users.fieldValue = MultiSelectChoiceFieldValue({}, {kReadIndia}, {}, false);

  QuvaField plainAI(readBaseOf(FieldType::quva));
  plainAI.fieldValue = readTextMovedFrom("a", "b");
  // The custom flag is set but no inner field is created, so the reading must fall back to the
  // field's own text, "b".
  QuvaField customWithoutInner = plainAI;
  customWithoutInner.isCustomQuvaField = true;
  QuvaField customDate = plainAI;
  customDate.isCustomQuvaField = true;
  customDate.baseFieldType = FieldType::date;
  // The base type is set first, then the inner field is created, then its value is set. The
  // field's own text is still "b", so reading "12-Mar-2026" shows that the inner value comes
  // first.
  customDate.createCustomQuvaField();
  customDate.setCustomQuvaFieldValue(TextFieldValue("12-Mar-2026"));

  // The expected drop-down and checkbox values are built without choices, while the fields have
  // one, so these cases compare the selection and not the list. The formula case moves from "1" to
  // "2" but expects no previous text. The last case has a decision code on a text struct: no value
  // is found, yet the previous text "a" is.
  const std::vector<ReadCase> cases{
      {"single line", readTextKind<SingleLineField>(FieldType::singleLine, "A", "B"), IV::textFieldValue("B"), "A"},
      {"email", readTextKind<EmailField>(FieldType::email, "a@x", "b@x"), IV::textFieldValue("b@x"), "a@x"},
      {"password on a single-line struct", readTextKind<SingleLineField>(FieldType::password, "p", "q"),
       IV::textFieldValue("q"), "p"},
      {"multi line", readTextKind<MultiLineField>(FieldType::multiLine, "x", "y"), IV::textFieldValue("y"), "x"},
      {"rich text", readTextKind<RichTextField>(FieldType::richText, "x", "<b>y</b>"), IV::textFieldValue("<b>y</b>"),
       "x"},
      {"date", readTextKind<DateField>(FieldType::date, "1", "2"), IV::textFieldValue("2"), "1"},
      {"date-time", readTextKind<DateTimeField>(FieldType::dateTime, "1", "2"), IV::textFieldValue("2"), "1"},
      {"time", readTextKind<TimeField>(FieldType::time, "09:00", "10:00"), IV::textFieldValue("10:00"), "09:00"},
      {"formula", readTextKind<FormulaField>(FieldType::formula, "1", "2"), IV::textFieldValue("2"), ""},
      {"notes", notes, IV::textFieldValue("<p>now</p>"), "<p>before</p>"},
      {"plain AI", plainAI, IV::textFieldValue("b"), ""},
      {"custom AI without an inner value", customWithoutInner, IV::textFieldValue("b"), ""},
      {"custom AI with an inner date", customDate, IV::textFieldValue("12-Mar-2026"), ""},
      {"url", url, IV::urlFieldValue("https://x.test", "Home", "Docs"), ""},
      {"phone with a country", phone, IV::phoneNumberFieldValue("+91", "222"), "111"},
      {"phone without a country", noCountry, IV::phoneNumberFieldValue("", "5"), ""},
      {"dropdown", dropdown, IV::singleSelectChoiceFieldValue(SingleSelectChoiceFieldValue({}, kReadIndia)), ""},
      {"checkbox", checkbox,
       IV::multiSelectChoiceFieldValue(MultiSelectChoiceFieldValue({}, {kReadIndia}, {}, false)), ""},
      {"decision", decision, IV::decisionFieldValue(true), ""},
      {"CRM without a selection", crm, IV::crmFieldValue(std::nullopt), ""},
      {"integration", integration, IV::singleSelectChoiceFieldValue(SingleSelectChoiceFieldValue({}, kReadIndia)),
       ""},
      {"users multi-select", users,
       IV::multiSelectChoiceFieldValue(MultiSelectChoiceFieldValue({}, {kReadIndia}, {}, false)), ""},
      {"section", SectionField(readBaseOf(FieldType::section), {}, false), IV::noValueFound(), ""},
      {"auto-number", AutoNumberField(readBaseOf(FieldType::autoNumber)), IV::noValueFound(), ""},
      {"external link", ExternalLinkField(readBaseOf(FieldType::externalLink)), IV::noValueFound(), ""},
      {"a decision type code on a text struct", readTextKind<SingleLineField>(FieldType::decisionBox, "a", "b"),
       IV::noValueFound(), "a"},
  };
  for (const auto& c : cases) {
    const IV value = getValue(c.field);
    // Comparing the kinds on their own first makes a wrong kind visible apart from a wrong
    // content.
    EXPECT_EQ(value.kind(), c.value.kind()) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(getPreviousValue(c.field), c.previous) << c.name;
  }
  // A CRM field's selection, and the choice values are handed over whole.
  crm.selectedValue = CRMFieldValue("9", {Choice::undecoded("Account_Name", "Acme")}, ModuleType::accounts);
  const IV selected = getValue(Field(crm));
  ASSERT_TRUE(selected.getIf<IV::Case::crmFieldValue>()->value);
  // The selected record's value is the text of its "Account_Name" entry, "Acme", and not its id
  // "9".
  EXPECT_EQ(selected.getIf<IV::Case::crmFieldValue>()->value->value, "Acme");
  // Checks the list of choices directly, since the table's comparison passed with an empty list on
  // the expected side.
  EXPECT_EQ(getValue(Field(dropdown)).getIf<IV::Case::singleSelectChoiceFieldValue>()->fieldValue.choices,
            std::vector<Choice>{kReadIndia});
}

TEST(ReadingFieldValues, MediaKindsFallBackToAnEmptyValueOfTheirType) {
  SignatureField signature(readBaseOf(FieldType::signature));
  signature.fieldValue = MediaFieldValue(std::nullopt, "/s/sign.png");
  const IV read = getValue(Field(signature));
  // The kind is asserted first because the next line dereferences what getIf returns for exactly
  // that case.
  ASSERT_EQ(read.kind(), IV::Case::mediaFieldValue);
  EXPECT_EQ(read.getIf<IV::Case::mediaFieldValue>()->fieldValue.sourcePath(), "/s/sign.png");
  // An image type code on a struct that is not an image gives an empty image value.
  const IV image = getValue(readTextKind<SingleLineField>(FieldType::image, "", ""));
  ASSERT_EQ(image.kind(), IV::Case::imageFieldValue);
  EXPECT_EQ(image.getIf<IV::Case::imageFieldValue>()->fieldValue.sourcePath(), std::nullopt);
  // A video code on a text struct likewise keeps the media shape, with no file data in it.
  const IV media = getValue(readTextKind<SingleLineField>(FieldType::video, "", ""));
  ASSERT_EQ(media.kind(), IV::Case::mediaFieldValue);
  EXPECT_EQ(media.getIf<IV::Case::mediaFieldValue>()->fieldValue.fileData, std::nullopt);
}

TEST(ReadingFieldValues, ACompositeFieldGivesAllItsPartsAndItsPartsPreviousTexts) {
  AddressField address(readBaseOf(FieldType::address, "addr"));
  TextSubField city;
  city.linkName = "district_city";
  // A hidden part has to be counted and readable like the others.
  city.isHidden = true;
  city.fieldValue = readTextMovedFrom("Pune", "Delhi");
  // A choice part has no previous text, which makes it the counterpart to the text part
  // "district_city".
  SingleSelectChoiceSubField country;
  country.linkName = "country";
  address.subFields = {city, country};
  const Field boxed = address;
  const IV value = getValue(boxed);
  ASSERT_EQ(value.kind(), IV::Case::compositeFieldValue);
  EXPECT_EQ(value.getIf<IV::Case::compositeFieldValue>()->fieldValue.size(), 2u);  // hidden parts too
  // The field does have an input value, but a composite value has no stored form, so the
  // conversion gives nothing.
  EXPECT_EQ(IV::getFieldValue(boxed), std::nullopt);
  EXPECT_EQ(getPreviousValue(boxed, "district_city"), "Pune");
  // A canonically equivalent name is the same name ("é" as one code point or as "e" and an accent).
  Field accented = boxed;
  // Only the link name changes, so the part's previous text is still "Pune" when it is asked for
  // with the other spelling.
  std::get<TextSubField>(accented.edit<AddressField>()->subFields[0]).linkName = "cit\xC3\xA9";
  EXPECT_EQ(getPreviousValue(accented, "cite\xCC\x81"), "Pune");
  // Three ways to get nothing: a name that differs in letter case, a choice part, and a name that
  // no part has.
  EXPECT_EQ(getPreviousValue(boxed, "District_city"), std::nullopt);
  EXPECT_EQ(getPreviousValue(boxed, "country"), std::nullopt);
  EXPECT_EQ(getPreviousValue(boxed, "zip"), std::nullopt);
  // A field that is not a composite has no parts, so the result is nothing even though the field
  // has a previous text of its own, "a".
  EXPECT_EQ(getPreviousValue(readTextKind<SingleLineField>(FieldType::singleLine, "a", "b"), "district_city"),
            std::nullopt);
  const auto stored = IV::getFieldValue(readTextKind<SingleLineField>(FieldType::singleLine, "a", "b"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(std::get<TextFieldValue>(*stored).value(), "b");
  // The field's previous text is "a", but the stored value is built from the current text alone
  // and starts with an empty one.
  EXPECT_EQ(std::get<TextFieldValue>(*stored).previousValue(), "");
}

}  // namespace
}  // namespace omcore
