/*
 * Builds one field of each kind and code it needs, sends values through the setters, and checks
 * both what is written and what is left alone. The table test crosses the rows of settersEveryKind
 * with those of settersEveryCall and decides from a shared bit mask whether each pair must succeed
 * or be refused. Where a value has both a typed setter and a setValueFor case, the tests run both
 * and hold them to the same result. Before a setter runs, many tests keep a second copy of the
 * field, so that continued storage sharing shows the argument was not touched. The fixtures hold
 * old values that differ from the new ones and from each other, so the later tests can tell which
 * member a text, flag, choice, media, phone, CRM or AR setter changed.
 */
#include "omcore/form/model/FieldValueSetters.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SectionField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/reference/PhoneCodeAssetHelper.h"
#include "testing/Await.h"

namespace omcore {
// Every helper of this file lives in its own namespace: form_tests is also built as one unit.
namespace field_value_setters_test {

using testing::thrownError;
using IV = InputValues;

// The type code is passed apart from the struct that will hold this base, so a fixture can pair a
// struct with a code that belongs to another one; the refusal tests depend on that.
FieldBase settersBase(FieldType type, std::string linkName = "f") {
  // Only the type code and link name are given; the designated initializer leaves the remaining
  // members at their defaults.
  return FieldBase{.fieldType = type, .linkName = std::move(linkName)};
}

// The first argument is the key and the second the value. Keys and values differ between the three
// choices, so an equality check shows which one ended up selected, previous or modified.
const Choice kSettersChoiceA = Choice::undecoded("a", "A");
const Choice kSettersChoiceB = Choice::undecoded("b", "B");
const Choice kSettersChoiceC = Choice::undecoded("c", "C");

// A text whose assignment rule shows: its flag is cleared, so the next assignment takes the
// previous text from the remembered current text ("remembered"), not from the value ("shown").
TextFieldValue settersRememberingText() {
  // After the second assignment the shown text is "shown" and the remembered one is still
  // "remembered". Assigning switches the flag back on, so it has to be cleared a second time;
  // without that last call the next assignment would take "shown" as its previous text and the
  // expectations of "remembered" would fail.
  TextFieldValue text("first");
  text.setValue("remembered");
  text.setShouldSetPreviousValue(false);
  text.setValue("shown");
  text.setShouldSetPreviousValue(false);
  return text;
}

// ---------------------------------------------------------------------------------------------
// One field of every kind (and every type code a setter must refuse), with a value in it.

Field settersSingleLineOf(FieldType type) {
  // The struct is a SingleLineField whatever code is passed in. With singleLine or password the
  // text setter takes it; with richText, dropdown or unknown the same struct must be refused.
  SingleLineField field(settersBase(type));
  field.maximumCharacters = 20;
  field.fieldValue = settersRememberingText();
  return field;
}

// T must be constructible from a FieldBase and have a TextFieldValue named fieldValue. The return
// converts the concrete struct into a Field, so the tables can hold every kind in one column.
template <class T>
Field settersTextKind(FieldType type) {
  T field(settersBase(type));
  field.fieldValue = settersRememberingText();
  return field;
}

// Written apart from the template because it also sets minuteInterval, a member particular to this
// fixture.
Field settersTimeField() {
  TimeField field(settersBase(FieldType::time));
  field.fieldValue = settersRememberingText();
  field.minuteInterval = 15;
  return field;
}

// The country starts on B with A as its previous value, and neither is a region of the
// calling-code table. A text must leave both in place, while the phone case with "+91" has to
// replace B, since B's key does not lead to that calling code.
Field settersPhoneField() {
  PhoneNumberField field(settersBase(FieldType::phoneNumber));
  field.numberFieldValue = settersRememberingText();
  field.countryFieldValue = SingleSelectChoiceFieldValue({kSettersChoiceA, kSettersChoiceB}, kSettersChoiceB);
  field.countryFieldValue.previousValue = kSettersChoiceA;
  field.defaultCountry = "b";
  return field;
}

// The url text has its flag cleared while the title and link texts are fresh. After one assignment
// the url's previous text is therefore "remembered", but the other two get "old title" and "old
// link", so a mix-up between the three members shows.
template <class T>
Field settersLinkKind(FieldType type) {
  T field(settersBase(type));
  field.urlFieldValue = settersRememberingText();
  field.titleFieldValue = TextFieldValue("old title");
  field.linkNameFieldValue = TextFieldValue("old link");
  field.isTitleFieldRequired = true;
  // The branch is discarded at compile time for a UrlField, which therefore does not need an
  // imageFieldValue member; a plain if would have to compile for both kinds.
  if constexpr (std::is_same_v<T, ImageField>) {
    // The image's own title and link ("old", "old-link") differ from the field's texts ("old
    // title", "old link"), so a test can tell whether the image or the field's mirrored text was
    // changed.
    field.imageFieldValue = ImageFieldValue(Data{9}, std::nullopt, std::nullopt, "/old.png", "old", "old-link",
                                            std::nullopt);
  }
  return field;
}

// The two strings differ on purpose: if the replaced text were moved into previousValue,
// "<p>old</p>" would appear where "<p>older</p>" is expected.
Field settersNotesField() {
  NotesField field(settersBase(FieldType::notes));
  field.htmlText = "<p>old</p>";
  field.previousValue = "<p>older</p>";
  return field;
}

// isCustomQuvaField is not set here, so the text setter writes fieldValue directly and the usual
// assignment rule can be observed on it.
Field settersPlainQuvaField() {
  QuvaField field(settersBase(FieldType::quva));
  field.fieldValue = settersRememberingText();
  return field;
}

// The base type has to be set before createCustomQuvaField is called, because the inner field's
// kind follows it: base type date gives an inner DateField, dropdown an inner DropdownField. The
// outer text "own" is there to show later that a write to the inner field does not reach it.
Field settersCustomQuvaField(FieldType baseType) {
  QuvaField field(settersBase(FieldType::quva));
  field.baseFieldType = baseType;
  field.isCustomQuvaField = true;
  field.fieldValue = TextFieldValue("own");
  field.createCustomQuvaField();
  return field;
}

// The starting flag is a parameter so that changes in both directions, and writes of the same
// flag, can be tested.
Field settersDecisionBox(bool flag) {
  DecisionBox field(settersBase(FieldType::decisionBox));
  field.fieldValue = DecisionFieldValue(flag);
  return field;
}

// The previous choice is filled in as well, so that a replacement whose previousValue is empty
// visibly clears it instead of happening to match.
SingleSelectChoiceFieldValue settersOldSingleChoice() {
  SingleSelectChoiceFieldValue value({kSettersChoiceA}, kSettersChoiceA);
  value.previousValue = kSettersChoiceA;
  return value;
}

// The constructor takes the choices, the selected choices, the modified choices and the
// existing-choices-cleared flag, in that order. The previous selection is set by hand so that a
// full replacement can be seen to drop it.
MultiSelectChoiceFieldValue settersOldMultiChoice() {
  MultiSelectChoiceFieldValue value({kSettersChoiceA}, {kSettersChoiceA}, {}, false);
  value.previousValue = {kSettersChoiceA};
  return value;
}

// Used with matching codes, with codes no setter lists (picklist, newRadio) and with codes of
// another struct, so T and type are deliberately independent.
template <class T>
Field settersSingleChoiceKind(FieldType type) {
  T field(settersBase(type));
  field.fieldValue = settersOldSingleChoice();
  return field;
}

// Serves the multi-select, checkbox and users multi-select structs, and also the mismatched pairs
// of the refusal test, such as a CheckboxField coded usersMultiSelect.
template <class T>
Field settersMultiChoiceKind(FieldType type) {
  T field(settersBase(type));
  field.fieldValue = settersOldMultiChoice();
  return field;
}

// The same "/old.m4a" path goes into every media kind, video and signature included; the setter
// replaces the value whole and does not look at the path.
template <class T>
Field settersMediaKind(FieldType type) {
  T field(settersBase(type));
  field.fieldValue = MediaFieldValue(Data{1}, "/old.m4a");
  return field;
}

// Returns the concrete TextSubField, which converts to a SubField when it is put into a sub-field
// list. The text is fresh, with no earlier assignment behind it.
TextSubField settersTextPart(std::string linkName, std::string text) {
  TextSubField part;
  part.linkName = std::move(linkName);
  part.fieldValue = TextFieldValue(std::move(text));
  return part;
}

// First name comes before last name here; the reordering test later passes them the other way
// round to show that the given order wins.
Field settersNameField() {
  NameField field(settersBase(FieldType::name));
  field.subFields = {settersTextPart("first_name", "Ann"), settersTextPart("last_name", "Lee")};
  return field;
}

// Five text parts and one country choice make the six sub-fields that the replacement test counts.
// The coordinates and the map setting lie outside the list, so that test can check they survive
// when the list is replaced.
Field settersAddressField() {
  AddressField field(settersBase(FieldType::address), AddressMapSettings{.isMapEnabled = true});
  for (const char* linkName : {"address_line_1", "address_line_2", "district_city", "state_province", "postal_code"}) {
    field.subFields.emplace_back(settersTextPart(linkName, std::string("old ") + linkName));
  }
  // A sub-field of another type than the five texts, so the list being replaced is a mixed one.
  SingleSelectChoiceSubField country;
  country.linkName = "country";
  country.fieldValue = SingleSelectChoiceFieldValue({kSettersChoiceA}, kSettersChoiceA);
  field.subFields.emplace_back(country);
  field.latitude = 12.5;
  field.longitude = 77.25;
  return field;
}

// Only the id and the value are filled in, which is what the assertions on the selected record
// read.
CRMFieldValue settersCRMRecord(std::string id, std::string text) {
  CRMFieldValue record;
  record.id = std::move(id);
  record.value = std::move(text);
  return record;
}

// Record "1" is both in the loaded list and selected. Choosing "2", or none, must change
// selectedValue only, leaving the two-record list and the service type in place.
Field settersCRMField() {
  CRMField field(settersBase(FieldType::crm));
  field.fieldValue = {settersCRMRecord("1", "One"), settersCRMRecord("2", "Two")};
  field.selectedValue = settersCRMRecord("1", "One");
  field.serviceType = "crm";
  return field;
}

// The name is derived from the id, so two calls with the same number give equal models (3 gives
// "model 3") and a test can build its expected model again instead of keeping the first one.
ARModel settersARModel(std::int64_t id) {
  ARModel model;
  model.id = id;
  model.name = "model " + std::to_string(id);
  return model;
}

// The library's set and arSetIds agree on id 4, and the selected model is the one in that set.
// Replacing the value with model 2, which the library does not contain, must leave both of them
// unchanged.
Field settersARField() {
  ARField field(settersBase(FieldType::ar));
  field.arLibrary = {ARSet{.name = "set", .id = 4, .models = {settersARModel(1)}}};
  field.arSetIds = {4};
  field.fieldValue = ARFieldValue(settersARModel(1), {}, {});
  return field;
}

// What each setter takes. A field kind takes the setters of its row in the table below.
enum SettersTakes : unsigned {
  // Each value takes its own bit, so a kind can accept several setters: a url field has 1 | 128 =
  // 129, and 129 & 128 is non-zero for the url parts. Zero shares a bit with nothing, so the
  // no-value call is expected to be refused by every row.
  kSettersTakesNothing = 0,
  kSettersTakesText = 1U << 0U,
  kSettersTakesFlag = 1U << 1U,
  kSettersTakesSingleChoice = 1U << 2U,
  kSettersTakesMultiChoice = 1U << 3U,
  kSettersTakesMedia = 1U << 4U,
  kSettersTakesImage = 1U << 5U,
  kSettersTakesSubFields = 1U << 6U,
  kSettersTakesURLParts = 1U << 7U,
  kSettersTakesPhone = 1U << 8U,
  kSettersTakesCRM = 1U << 9U,
  kSettersTakesAR = 1U << 10U,
};

// The mask in takes is the expected outcome, written by hand and not computed from the setters. A
// new type code in a setter needs a matching change in this table, or the crossing test fails.
struct SettersKindCase {
  const char* name;
  Field field;
  unsigned takes;
};

// Fields are built afresh on every call, so no test sees another one's copies. The rows at the end
// take nothing: some reuse structs that are accepted elsewhere, such as a DropdownField, but under
// a code the setters do not list, which shows that the code is checked as well as the struct.
std::vector<SettersKindCase> settersEveryKind() {
  // An image row has no text bit although it holds texts, because the text setter goes by type
  // code and has no image case; its url parts bit comes from the struct it shares with UrlField.
  const unsigned text = kSettersTakesText;
  return {
      {"single line", settersSingleLineOf(FieldType::singleLine), text},
      {"e-mail", settersTextKind<EmailField>(FieldType::email), text},
      {"number", settersTextKind<NumberField>(FieldType::number), text},
      {"decimal", settersTextKind<DecimalField>(FieldType::decimal), text},
      {"percentage", settersTextKind<PercentField>(FieldType::percentage), text},
      {"currency", settersTextKind<CurrencyField>(FieldType::currency), text},
      {"password", settersSingleLineOf(FieldType::password), text},
      {"multi-line", settersTextKind<MultiLineField>(FieldType::multiLine), text},
      {"rich text", settersTextKind<RichTextField>(FieldType::richText), text},
      {"date", settersTextKind<DateField>(FieldType::date), text},
      {"date-time", settersTextKind<DateTimeField>(FieldType::dateTime), text},
      {"time", settersTimeField(), text},
      {"formula", settersTextKind<FormulaField>(FieldType::formula), text},
      {"notes", settersNotesField(), text},
      {"AI", settersPlainQuvaField(), text},
      {"phone number", settersPhoneField(), text | kSettersTakesPhone},
      {"url", settersLinkKind<UrlField>(FieldType::url), text | kSettersTakesURLParts},
      {"image", settersLinkKind<ImageField>(FieldType::image), kSettersTakesImage | kSettersTakesURLParts},
      {"decision box", settersDecisionBox(false), kSettersTakesFlag},
      {"drop-down", settersSingleChoiceKind<DropdownField>(FieldType::dropdown), kSettersTakesSingleChoice},
      {"radio", settersSingleChoiceKind<RadioField>(FieldType::radio), kSettersTakesSingleChoice},
      {"users single-select", settersSingleChoiceKind<UserSingleSelectField>(FieldType::usersSingleSelect),
       kSettersTakesSingleChoice},
      {"integration", settersSingleChoiceKind<IntegrationField>(FieldType::integration), kSettersTakesSingleChoice},
      {"multi-select", settersMultiChoiceKind<MultiselectField>(FieldType::multiselect), kSettersTakesMultiChoice},
      {"checkbox", settersMultiChoiceKind<CheckboxField>(FieldType::checkbox), kSettersTakesMultiChoice},
      {"users multi-select", settersMultiChoiceKind<UserMultiSelectField>(FieldType::usersMultiSelect),
       kSettersTakesMultiChoice},
      {"audio", settersMediaKind<AudioField>(FieldType::audio), kSettersTakesMedia},
      {"video", settersMediaKind<VideoField>(FieldType::video), kSettersTakesMedia},
      {"file upload", settersMediaKind<FileUploadField>(FieldType::fileUpload), kSettersTakesMedia},
      {"signature", settersMediaKind<SignatureField>(FieldType::signature), kSettersTakesMedia},
      {"name", settersNameField(), kSettersTakesSubFields},
      {"address", settersAddressField(), kSettersTakesSubFields},
      {"CRM", settersCRMField(), kSettersTakesCRM},
      {"AR", settersARField(), kSettersTakesAR},
      {"auto-number", AutoNumberField(settersBase(FieldType::autoNumber)), kSettersTakesNothing},
      {"external link", ExternalLinkField(settersBase(FieldType::externalLink)), kSettersTakesNothing},
      {"section", SectionField(settersBase(FieldType::section), {"f"}, true), kSettersTakesNothing},
      {"subform type code", SectionField(settersBase(FieldType::subForm), {}, true), kSettersTakesNothing},
      {"pick-list type code", settersSingleChoiceKind<DropdownField>(FieldType::picklist), kSettersTakesNothing},
      {"new-radio type code", settersSingleChoiceKind<RadioField>(FieldType::newRadio), kSettersTakesNothing},
      {"unknown type code", settersSingleLineOf(FieldType::unknown), kSettersTakesNothing},
  };
}

// One call of each setter, with the input value the central setter takes for it.
struct SettersCall {
  // Names the call in failure traces, next to the name of the field kind.
  const char* name;
  // Compared with a kind's mask by a bitwise and, so one shared bit means that the field must
  // accept this call.
  unsigned takes;
  // Has to carry the same value as the typed call, since both are expected to accept or refuse the
  // same fields.
  InputValues input;
  // Nothing for the cases that only the central setter has.
  std::function<Field(const Field&)> typed;
};

// The path, title and link are all new and all different, so the mirrored url, title and link-name
// texts cannot be swapped without a test noticing.
ImageFieldValue settersNewImage() {
  return ImageFieldValue(Data{7}, Data{8}, std::nullopt, "/new.png", "new title", "new-link", std::nullopt);
}

// Pairs each input with its typed call. The lambdas capture the local values by copy because the
// returned functions outlive this call; a capture by reference would dangle.
std::vector<SettersCall> settersEveryCall() {
  // B is selected here whereas the old fixtures have A selected, so an accepted call really
  // changes the field.
  const SingleSelectChoiceFieldValue single({kSettersChoiceA, kSettersChoiceB}, kSettersChoiceB);
  const MultiSelectChoiceFieldValue multi({kSettersChoiceA, kSettersChoiceB}, {kSettersChoiceB}, {}, false);
  const MediaFieldValue media(Data{5}, "/new.m4a");
  const std::vector<SubField> parts{settersTextPart("first_name", "Bo")};
  return {
      {"text", kSettersTakesText, IV::textFieldValue("x"),
       [](const Field& f) { return setValue(f, std::string("x"), false); }},
      {"flag", kSettersTakesFlag, IV::decisionFieldValue(true), [](const Field& f) { return setValue(f, true); }},
      {"single choice", kSettersTakesSingleChoice, IV::singleSelectChoiceFieldValue(single),
       [single](const Field& f) { return setValue(f, single); }},
      {"multiple choice", kSettersTakesMultiChoice, IV::multiSelectChoiceFieldValue(multi),
       [multi](const Field& f) { return setValue(f, multi); }},
      {"media", kSettersTakesMedia, IV::mediaFieldValue(media), [media](const Field& f) { return setValue(f, media); }},
      {"image", kSettersTakesImage, IV::imageFieldValue(settersNewImage()),
       [](const Field& f) { return setValue(f, settersNewImage()); }},
      {"sub-fields", kSettersTakesSubFields, IV::compositeFieldValue(parts),
       [parts](const Field& f) { return setValue(f, parts); }},
      {"url parts", kSettersTakesURLParts, IV::urlFieldValue("u", "t", "l"), nullptr},
      {"phone number", kSettersTakesPhone, IV::phoneNumberFieldValue("+91", "99"), nullptr},
      {"CRM record", kSettersTakesCRM, IV::crmFieldValue(settersCRMRecord("2", "Two")), nullptr},
      {"AR value", kSettersTakesAR, IV::arFieldValue(ARFieldValue(settersARModel(2), {}, {})), nullptr},
      {"no value", kSettersTakesNothing, IV::noValueFound(), nullptr},
  };
}

// The message is written out instead of using kCannotSetFieldValueMessage, so a change to that
// constant makes the tests fail and does not pass unseen.
const Error kSettersRefusal = Error(FormError::setValue("Cannot set value to the field"));

// The result is a new field of the receiver's kind; the receiver and a copy sharing its storage
// still share it, so neither saw the change.
void settersExpectCopyOnly(const Field& original, const Field& sharer, const Field& result) {
  // Kind, type code and link name together show that the result is the same field with another
  // value, not a field rebuilt from defaults.
  EXPECT_EQ(result.kind(), original.kind());
  EXPECT_EQ(result.fieldBase().fieldType, original.fieldBase().fieldType);
  EXPECT_EQ(result.fieldBase().linkName, original.fieldBase().linkName);
  // The result must have storage of its own, while the other two still share theirs. If a setter
  // had edited the original, copy-on-write would have detached it from the sharer and the second
  // check would fail.
  EXPECT_FALSE(result.sharesStorageWith(original));
  EXPECT_TRUE(sharer.sharesStorageWith(original));
}

// Crosses every kind with every call, so refusals are covered as fully as successes. The central
// setter must answer nothing in exactly the cases where the typed setter throws.
TEST(FieldValueSetters, TakeExactlyTheKindsOfTheirTableAndRefuseTheRest) {
  for (const SettersKindCase& kind : settersEveryKind()) {
    for (const SettersCall& call : settersEveryCall()) {
      SCOPED_TRACE(std::string(kind.name) + " / " + call.name);
      // Taken before either setter runs; a copy made afterwards would share storage with the field
      // even if the field had been changed.
      const Field sharer = kind.field;
      // For the phone row the mask is text | phone, so both the text call and the phone call must
      // succeed and a flag must be refused.
      const bool takes = (kind.takes & call.takes) != 0;

      const std::optional<Field> central = setValueFor(kind.field, call.input, false);
      EXPECT_EQ(central.has_value(), takes);
      if (central) settersExpectCopyOnly(kind.field, sharer, *central);

      // Url parts, phone numbers, CRM records, AR values and the no-value case have a null
      // function, as they can be reached only through setValueFor.
      if (!call.typed) continue;
      std::optional<Field> typed;
      // The assignment happens inside the lambda, so typed stays empty when the setter throws and
      // the error is handed back as a value for comparison.
      const std::optional<Error> error = thrownError([&] { typed = call.typed(kind.field); });
      if (takes) {
        EXPECT_EQ(error, std::nullopt) << testing::describe(error);
        // An assertion that ends the test, because the next line dereferences the optional.
        ASSERT_TRUE(typed.has_value());
        settersExpectCopyOnly(kind.field, sharer, *typed);
      } else {
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, kSettersRefusal) << error->description();
        EXPECT_EQ(error->as<FormError>().kind(), FormError::Case::setValue);
        // text() gives a pointer, so it is checked before the following line reads through it.
        ASSERT_NE(error->as<FormError>().text(), nullptr);
        EXPECT_EQ(*error->as<FormError>().text(), "Cannot set value to the field");
        // A refused call must not detach the field either: the check on the struct comes before
        // the copy is made.
        EXPECT_TRUE(sharer.sharesStorageWith(kind.field));
      }
    }
  }
}

// Each field has a code that leads the setter to one struct while it holds another. A
// DropdownField coded singleLine reaches the single-line case, where the cast to
// SingleLineFieldProtocol gives null, so nothing is copied. Both checks are therefore needed: the
// code chooses the member and the cast confirms that the field has it.
TEST(FieldValueSetters, RefuseAFieldWhoseTypeCodeNamesAnotherStruct) {
  struct Case {
    const char* name;
    Field field;
    InputValues input;
    std::function<Field(const Field&)> typed;
  };
  // Shared by all the text rows. Previous-value setting is on, so the refusal is shown not to
  // depend on that flag.
  const auto text = [](const Field& f) { return setValue(f, std::string("x"), true); };
  const SingleSelectChoiceFieldValue single({kSettersChoiceA}, kSettersChoiceA);
  const MultiSelectChoiceFieldValue multi({kSettersChoiceA}, {kSettersChoiceA}, {}, false);
  const MediaFieldValue media(Data{1}, "/a.pdf");
  const std::vector<SubField> parts{settersTextPart("first_name", "Bo")};
  const std::vector<Case> cases{
      {"drop-down coded single line", settersSingleChoiceKind<DropdownField>(FieldType::singleLine),
       IV::textFieldValue("x"), text},
      {"multi-line coded e-mail", settersTextKind<MultiLineField>(FieldType::email), IV::textFieldValue("x"), text},
      {"single line coded rich text", settersSingleLineOf(FieldType::richText), IV::textFieldValue("x"), text},
      {"time coded date", TimeField(settersBase(FieldType::date)), IV::textFieldValue("x"), text},
      {"date coded time", settersTextKind<DateField>(FieldType::time), IV::textFieldValue("x"), text},
      {"formula coded notes", settersTextKind<FormulaField>(FieldType::notes), IV::textFieldValue("x"), text},
      {"notes coded AI", NotesField(settersBase(FieldType::quva)), IV::textFieldValue("x"), text},
      {"AI coded formula", QuvaField(settersBase(FieldType::formula)), IV::textFieldValue("x"), text},
      {"image coded url", settersLinkKind<ImageField>(FieldType::url), IV::textFieldValue("x"), text},
      {"url coded phone number", settersLinkKind<UrlField>(FieldType::phoneNumber), IV::textFieldValue("x"), text},
      {"single line coded decision box", settersSingleLineOf(FieldType::decisionBox), IV::decisionFieldValue(true),
       [](const Field& f) { return setValue(f, true); }},
      {"single line coded drop-down", settersSingleLineOf(FieldType::dropdown), IV::singleSelectChoiceFieldValue(single),
       [single](const Field& f) { return setValue(f, single); }},
      {"drop-down coded users single-select", settersSingleChoiceKind<DropdownField>(FieldType::usersSingleSelect),
       IV::singleSelectChoiceFieldValue(single), [single](const Field& f) { return setValue(f, single); }},
      {"users single-select coded integration",
       settersSingleChoiceKind<UserSingleSelectField>(FieldType::integration), IV::singleSelectChoiceFieldValue(single),
       [single](const Field& f) { return setValue(f, single); }},
      {"users single-select coded radio", settersSingleChoiceKind<UserSingleSelectField>(FieldType::radio),
       IV::singleSelectChoiceFieldValue(single), [single](const Field& f) { return setValue(f, single); }},
      {"checkbox coded users multi-select", settersMultiChoiceKind<CheckboxField>(FieldType::usersMultiSelect),
       IV::multiSelectChoiceFieldValue(multi), [multi](const Field& f) { return setValue(f, multi); }},
      {"users multi-select coded checkbox", settersMultiChoiceKind<UserMultiSelectField>(FieldType::checkbox),
       IV::multiSelectChoiceFieldValue(multi), [multi](const Field& f) { return setValue(f, multi); }},
      {"signature coded file upload", settersMediaKind<SignatureField>(FieldType::fileUpload),
       IV::mediaFieldValue(media), [media](const Field& f) { return setValue(f, media); }},
      {"file upload coded audio", settersMediaKind<FileUploadField>(FieldType::audio), IV::mediaFieldValue(media),
       [media](const Field& f) { return setValue(f, media); }},
      {"audio coded signature", settersMediaKind<AudioField>(FieldType::signature), IV::mediaFieldValue(media),
       [media](const Field& f) { return setValue(f, media); }},
      {"url coded image", settersLinkKind<UrlField>(FieldType::image), IV::imageFieldValue(settersNewImage()),
       [](const Field& f) { return setValue(f, settersNewImage()); }},
      {"address coded name", AddressField(settersBase(FieldType::name)), IV::compositeFieldValue(parts),
       [parts](const Field& f) { return setValue(f, parts); }},
      {"name coded address", NameField(settersBase(FieldType::address)), IV::compositeFieldValue(parts),
       [parts](const Field& f) { return setValue(f, parts); }},
  };
  // Every row must fail on both routes: nothing from the central setter and the refusal error from
  // the typed one, with the field still sharing its storage afterwards.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Field sharer = c.field;
    EXPECT_EQ(setValueFor(c.field, c.input, true), std::nullopt);
    // The cast to void discards the returned field, since only the error matters here.
    const std::optional<Error> error = thrownError([&] { (void)c.typed(c.field); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, kSettersRefusal) << error->description();
    EXPECT_TRUE(sharer.sharesStorageWith(c.field));
  }
}

// These four cases have no switch on the type code; the cast to the struct alone decides. This is
// the reverse of the text, choice, media and sub-field setters, where a mismatch between code and
// struct is refused.
TEST(FieldValueSetters, ChooseTheURLPhoneCRMAndARCasesByTheStructNotTheTypeCode) {
  // A struct whose type code says something else still takes the value of its struct...
  const std::optional<Field> url =
      setValueFor(settersLinkKind<UrlField>(FieldType::singleLine), IV::urlFieldValue("u", "t", "l"));
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->typeCast<UrlField>()->urlFieldValue.value(), "u");

  // This phone field has no country selected, so the setter also goes through its lookup of a
  // region for "+91"; the number is written before that step.
  PhoneNumberField phone(settersBase(FieldType::singleLine));
  const std::optional<Field> phoned = setValueFor(phone, IV::phoneNumberFieldValue("+91", "99"));
  ASSERT_TRUE(phoned.has_value());
  EXPECT_EQ(phoned->typeCast<PhoneNumberField>()->numberFieldValue.value(), "99");

  CRMField crm(settersBase(FieldType::dropdown));
  const std::optional<Field> crmSet = setValueFor(crm, IV::crmFieldValue(settersCRMRecord("7", "Seven")));
  ASSERT_TRUE(crmSet.has_value());
  EXPECT_EQ(crmSet->typeCast<CRMField>()->selectedValue->id, "7");

  // Coded as an image but held as an ARField: the image code has no influence, because the AR case
  // never reads it.
  ARField ar(settersBase(FieldType::image));
  const std::optional<Field> arSet = setValueFor(ar, IV::arFieldValue(ARFieldValue(settersARModel(3), {}, {})));
  ASSERT_TRUE(arSet.has_value());
  EXPECT_EQ(arSet->typeCast<ARField>()->fieldValue.model, settersARModel(3));

  // ...and a type code alone does not make a struct take it.
  EXPECT_EQ(setValueFor(settersSingleLineOf(FieldType::url), IV::urlFieldValue("u", "t", "l")), std::nullopt);
  // Here the code says phone number but the struct is a SingleLineField, so the cast fails and the
  // field is refused.
  EXPECT_EQ(setValueFor(settersSingleLineOf(FieldType::phoneNumber), IV::phoneNumberFieldValue("+91", "1")),
            std::nullopt);
  // An empty record is a valid input that clears the selection of a real CRM field, so this
  // refusal comes from the struct and not from the missing record.
  EXPECT_EQ(setValueFor(settersSingleLineOf(FieldType::crm), IV::crmFieldValue(std::nullopt)), std::nullopt);
  EXPECT_EQ(setValueFor(settersSingleLineOf(FieldType::ar), IV::arFieldValue(ARFieldValue())), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Texts.

struct SettersTextCase {
  // One text-bearing field, together with a function that reads the very member the setter is
  // expected to write.
  const char* name;
  Field field;
  std::function<TextFieldValue(const Field&)> text;
  // Whether `setPreviousValue` makes the new text the previous one as well.
  bool honoured;
};

// Turns a pointer to member into a reader. T may be a family such as SingleLineFieldProtocol,
// which lets one reader serve e-mail, number and currency fields alike. The cast is dereferenced
// unchecked, so the reader must be used only on fields that are a T.
template <class T>
std::function<TextFieldValue(const Field&)> settersTextOf(TextFieldValue T::*member) {
  return [member](const Field& field) { return field.typeCast<T>()->*member; };
}

// Notes are left out because their texts are plain strings without an assignment rule; they have
// their own test. The url, formula and AI rows are marked false, as they ignore a request to set
// the previous value.
std::vector<SettersTextCase> settersTextCases() {
  const auto singleLine = settersTextOf<SingleLineFieldProtocol>(&SingleLineFieldProtocol::fieldValue);
  const auto multiLine = settersTextOf<MultiLineFieldProtocol>(&MultiLineFieldProtocol::fieldValue);
  const auto date = settersTextOf<DateProtocol>(&DateProtocol::fieldValue);
  return {
      {"single line", settersSingleLineOf(FieldType::singleLine), singleLine, true},
      {"e-mail", settersTextKind<EmailField>(FieldType::email), singleLine, true},
      {"number", settersTextKind<NumberField>(FieldType::number), singleLine, true},
      {"decimal", settersTextKind<DecimalField>(FieldType::decimal), singleLine, true},
      {"percentage", settersTextKind<PercentField>(FieldType::percentage), singleLine, true},
      {"currency", settersTextKind<CurrencyField>(FieldType::currency), singleLine, true},
      {"password", settersSingleLineOf(FieldType::password), singleLine, true},
      {"multi-line", settersTextKind<MultiLineField>(FieldType::multiLine), multiLine, true},
      {"rich text", settersTextKind<RichTextField>(FieldType::richText), multiLine, true},
      {"date", settersTextKind<DateField>(FieldType::date), date, true},
      {"date-time", settersTextKind<DateTimeField>(FieldType::dateTime), date, true},
      {"time", settersTimeField(), settersTextOf<TimeField>(&TimeField::fieldValue), true},
      {"phone number", settersPhoneField(), settersTextOf<PhoneNumberField>(&PhoneNumberField::numberFieldValue), true},
      {"url", settersLinkKind<UrlField>(FieldType::url), settersTextOf<UrlField>(&UrlField::urlFieldValue), false},
      {"formula", settersTextKind<FormulaField>(FieldType::formula),
       settersTextOf<FormulaField>(&FormulaField::fieldValue), false},
      {"AI", settersPlainQuvaField(), settersTextOf<QuvaField>(&QuvaField::fieldValue), false},
  };
}

// Runs each text kind with the flag off and on, through both entry points. The fixture goes from
// "shown" to "new": the previous text becomes "remembered" by the rule, or "new" when the flag is
// on and the kind honours it.
TEST(FieldValueSetters, WriteTextsByTheAssignmentRule) {
  for (const bool setPrevious : {false, true}) {
    for (const SettersTextCase& c : settersTextCases()) {
      SCOPED_TRACE(std::string(c.name) + (setPrevious ? ", previous value set" : ", previous value not set"));
      // A full copy of the text value, history included, to be compared with the original after
      // the setters have run.
      const TextFieldValue before = c.text(c.field);
      const Field sharer = c.field;
      // Calling value() on the central result throws if the field was refused, so a wrong refusal
      // fails the test here and is not skipped over.
      const std::vector<std::pair<const char*, Field>> results{
          {"typed", setValue(c.field, std::string("new"), setPrevious)},
          {"central", setValueFor(c.field, IV::textFieldValue("new"), setPrevious).value()},
      };
      for (const auto& [path, result] : results) {
        SCOPED_TRACE(path);
        const TextFieldValue after = c.text(result);
        EXPECT_EQ(after.value(), "new");
        // The flag was cleared: the rule takes the previous text from the remembered one, and
        // the remembered text stays.
        EXPECT_EQ(after.previousValue(), setPrevious && c.honoured ? "new" : "remembered");
        // Setting the previous text afterwards does not touch the remembered one, so this holds
        // for both values of the flag and for every kind.
        EXPECT_EQ(after.currentValue(), "remembered");
        // The assignment has switched the flag on again, so clearing it suppresses the update of
        // the remembered text for one assignment only.
        EXPECT_TRUE(after.shouldSetPreviousValue());
        settersExpectCopyOnly(c.field, sharer, result);
      }
      // The whole value is compared, not just the shown text, so a change to the history of the
      // original would also be caught.
      EXPECT_EQ(c.text(c.field), before);
      EXPECT_EQ(c.text(sharer), before);
    }
  }
}

// Covers the other branch of the assignment rule: the flag of a fresh text is still on, so the
// shown "3" becomes the previous text and "5" becomes both the shown and the remembered text.
TEST(FieldValueSetters, SetANumberFromAFreshTextValue) {
  NumberField number(settersBase(FieldType::number));
  number.fieldValue = TextFieldValue("3");
  const Field field = number;
  // Returns the text value by copy, because the optional passed in is often a temporary that ends
  // with the statement.
  const auto textOf = [](const std::optional<Field>& f) { return f.value().typeCast<NumberField>()->fieldValue; };

  const TextFieldValue kept = textOf(setValueFor(field, IV::textFieldValue("5"), false));
  EXPECT_EQ(kept.value(), "5");
  EXPECT_EQ(kept.previousValue(), "3");
  EXPECT_EQ(kept.currentValue(), "5");

  // With the flag on, the assignment first puts "3" into the previous text and the setter then
  // overwrites it with the new "5".
  const TextFieldValue replaced = textOf(setValueFor(field, IV::textFieldValue("5"), true));
  EXPECT_EQ(replaced.value(), "5");
  EXPECT_EQ(replaced.previousValue(), "5");
  EXPECT_EQ(replaced.currentValue(), "5");

  // The short form does not set the previous value.
  EXPECT_EQ(textOf(setValueFor(field, IV::textFieldValue("5"))), kept);
  // Both calls started from the same field, and it still holds its single unassigned "3".
  EXPECT_EQ(field.typeCast<NumberField>()->fieldValue, TextFieldValue("3"));
}

// Fresh texts are used here instead of the remembering ones, so the rule gives "old", the text
// that was just replaced. Had the request been honoured, the previous text would be "x".
TEST(FieldValueSetters, KeepTheAssignmentRuleOnURLFormulaAndAIFieldsWhenAskedToSetThePreviousValue) {
  struct Case {
    const char* name;
    Field field;
    std::function<TextFieldValue(const Field&)> text;
  };
  // Returns a Field and not a UrlField, so the result fits straight into the case table.
  const auto url = [](std::string address) {
    UrlField field(settersBase(FieldType::url));
    field.urlFieldValue = TextFieldValue(std::move(address));
    return Field(field);
  };
  FormulaField formula(settersBase(FieldType::formula));
  formula.fieldValue = TextFieldValue("old");
  QuvaField quva(settersBase(FieldType::quva));
  quva.fieldValue = TextFieldValue("old");
  const std::vector<Case> cases{
      {"url", url("old"), settersTextOf<UrlField>(&UrlField::urlFieldValue)},
      {"formula", formula, settersTextOf<FormulaField>(&FormulaField::fieldValue)},
      {"AI", quva, settersTextOf<QuvaField>(&QuvaField::fieldValue)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextFieldValue after = c.text(setValue(c.field, std::string("x"), true));
    EXPECT_EQ(after.value(), "x");
    EXPECT_EQ(after.previousValue(), "old");
  }
}

// Starting from "<p>old</p>" with "<p>older</p>" before it, a write of "x" without the flag leaves
// "<p>older</p>" as previous; the replaced text is simply lost. With the flag, the previous text
// becomes "x".
TEST(FieldValueSetters, ReplaceANotesFieldsTextsWithoutTheAssignmentRule) {
  const Field notes = settersNotesField();
  const Field sharer = notes;
  struct Case {
    bool setPrevious;
    const char* previous;
  };
  // The expected previous text stands beside the flag that produces it, and each pair is run
  // through both entry points.
  for (const Case& c : {Case{false, "<p>older</p>"}, Case{true, "x"}}) {
    SCOPED_TRACE(c.setPrevious);
    for (const Field& result : {setValue(notes, std::string("x"), c.setPrevious),
                                setValueFor(notes, IV::textFieldValue("x"), c.setPrevious).value()}) {
      const auto* changed = result.typeCast<NotesField>();
      EXPECT_EQ(changed->htmlText, "x");
      EXPECT_EQ(changed->previousValue, c.previous);
      settersExpectCopyOnly(notes, sharer, result);
    }
  }
  EXPECT_EQ(notes.typeCast<NotesField>()->htmlText, "<p>old</p>");
  EXPECT_EQ(notes.typeCast<NotesField>()->previousValue, "<p>older</p>");
}

// The text setter writes numberFieldValue alone. The selected country, its previous choice, the
// list of choices and the default country are each checked, since they sit in the same struct.
TEST(FieldValueSetters, SetOnlyAPhoneFieldsNumberFromAText) {
  const Field phone = settersPhoneField();
  const PhoneNumberField* changed = nullptr;
  const Field result = setValue(phone, std::string("98765"), true);
  // Points into result, so result has to stay alive as a named variable while the members are
  // read.
  changed = result.typeCast<PhoneNumberField>();
  EXPECT_EQ(changed->numberFieldValue.value(), "98765");
  EXPECT_EQ(changed->countryFieldValue.selectedChoice, kSettersChoiceB);
  EXPECT_EQ(changed->countryFieldValue.previousValue, kSettersChoiceA);
  EXPECT_EQ(changed->countryFieldValue.choices, (std::vector<Choice>{kSettersChoiceA, kSettersChoiceB}));
  EXPECT_EQ(changed->defaultCountry, "b");
}

// Neither the title nor the link name is assigned, so each still equals a fresh text value; an
// assignment, even of the same text, could have altered its history.
TEST(FieldValueSetters, SetOnlyAURLFieldsAddressFromAText) {
  const Field url = settersLinkKind<UrlField>(FieldType::url);
  const Field result = setValue(url, std::string("https://example.invalid/"), false);
  const auto* changed = result.typeCast<UrlField>();
  EXPECT_EQ(changed->urlFieldValue.value(), "https://example.invalid/");
  EXPECT_EQ(changed->titleFieldValue, TextFieldValue("old title"));
  EXPECT_EQ(changed->linkNameFieldValue, TextFieldValue("old link"));
  EXPECT_TRUE(changed->isTitleFieldRequired);
}

// The inner field decides how a text fits it: a single-line or date field stores it as its text,
// while a drop-down ends up with a selected choice whose value is "computed".
TEST(FieldValueSetters, WriteACustomAIFieldThroughItsInnerField) {
  struct Case {
    FieldType baseType;
    std::function<std::string(const Field& inner)> innerText;
  };
  // Each reader matches the inner kind that its base type produces. The drop-down reader calls
  // value() on the selection and so throws if nothing is selected, which the fixture's inner field
  // must already satisfy before the write.
  const std::vector<Case> cases{
      {FieldType::singleLine,
       [](const Field& inner) { return inner.typeCast<SingleLineField>()->fieldValue.value(); }},
      {FieldType::date, [](const Field& inner) { return inner.typeCast<DateField>()->fieldValue.value(); }},
      {FieldType::dropdown,
       [](const Field& inner) { return inner.typeCast<DropdownField>()->fieldValue.selectedChoice.value().value; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.baseType));
    const Field quva = settersCustomQuvaField(c.baseType);
    // Copies the inner field out of the original before any write, to record the text it showed at
    // that point.
    const Field innerBefore = *quva.typeCast<QuvaField>()->customQuvaField;
    const std::string innerTextBefore = c.innerText(innerBefore);
    for (const bool setPrevious : {false, true}) {
      const Field result = setValue(quva, std::string("computed"), setPrevious);
      const auto* changed = result.typeCast<QuvaField>();
      // The inner field must still exist before the next line dereferences it.
      ASSERT_TRUE(changed->customQuvaField.has_value());
      EXPECT_EQ(c.innerText(*changed->customQuvaField), "computed");
      // The AI field's own text stays: the inner field shows the value.
      EXPECT_EQ(changed->fieldValue, TextFieldValue("own"));
      EXPECT_EQ(result.typeCast<QuvaField>()->getCustomQuvaFieldValue()->value(), "computed");
    }
    // The receiver's inner field is a copy-on-write box of its own: it did not change either.
    const auto* original = quva.typeCast<QuvaField>();
    // Reads the original's inner field again after both writes. Copying the outer field must not
    // leave the two sharing an inner field that is then edited for both.
    EXPECT_EQ(c.innerText(*original->customQuvaField), innerTextBefore);
  }
  // The fresh text value replaces the inner one whole, with no history.
  const Field singleLine = setValue(settersCustomQuvaField(FieldType::singleLine), std::string("computed"), true);
  EXPECT_EQ(singleLine.typeCast<QuvaField>()->customQuvaField->typeCast<SingleLineField>()->fieldValue,
            TextFieldValue("computed"));
}

// The custom flag is on but createCustomQuvaField was never called, so there is no inner field to
// write. The setter still returns a field, because the struct and code match; a refusal would mean
// something else. The text is not diverted into the outer value, which stays "own".
TEST(FieldValueSetters, LeaveACustomAIFieldWithoutAnInnerFieldAsItIs) {
  QuvaField quva(settersBase(FieldType::quva));
  quva.isCustomQuvaField = true;
  quva.fieldValue = TextFieldValue("own");
  const std::optional<Field> result = setValueFor(quva, IV::textFieldValue("computed"));
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->typeCast<QuvaField>()->customQuvaField.has_value());
  EXPECT_EQ(result->typeCast<QuvaField>()->fieldValue, TextFieldValue("own"));
}

// ---------------------------------------------------------------------------------------------
// Flags, choices, media, images and sub-fields.

TEST(FieldValueSetters, SetADecisionBoxsFlag) {
  // All four combinations are run, including the two where the flag does not change, which still
  // count as accepted.
  struct Case {
    bool before;
    bool flag;
  };
  for (const Case& c : {Case{false, true}, Case{true, false}, Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(std::to_string(c.before) + " to " + std::to_string(c.flag));
    const Field box = settersDecisionBox(c.before);
    // Compares the bool-only template, the separately named setter it forwards to, and the central
    // setter.
    for (const Field& result :
         {setValue(box, c.flag), setDecisionValue(box, c.flag), setValueFor(box, IV::decisionFieldValue(c.flag)).value()}) {
      EXPECT_EQ(result.typeCast<DecisionBox>()->fieldValue.value, c.flag);
    }
    EXPECT_EQ(box.typeCast<DecisionBox>()->fieldValue.value, c.before);
  }
  EXPECT_EQ(setValueFor(settersSingleLineOf(FieldType::singleLine), IV::decisionFieldValue(true)), std::nullopt);
}

// Whether `setValue(field, value)` is a valid call for an argument of type V.
template <class V>
concept SettersTwoArgumentSetterTakes = requires(const Field& field, V value) { setValue(field, value); };

// Guards the overload set at compile time. A pointer or an int converts to bool implicitly, so an
// ordinary bool overload would accept them and write a flag; the same_as constraint removes the
// template for any other type.
TEST(FieldValueSetters, TakeAFlagOnlyAsABool) {
  // The positive case shows that the concept can be met, so the negated ones below are not true
  // merely because the expression never compiles.
  static_assert(SettersTwoArgumentSetterTakes<bool>);
  // Neither a text nor a number becomes a flag by conversion.
  static_assert(!SettersTwoArgumentSetterTakes<const char*>);
  static_assert(!SettersTwoArgumentSetterTakes<std::string>);
  static_assert(!SettersTwoArgumentSetterTakes<int>);
  static_assert(!SettersTwoArgumentSetterTakes<const void*>);
  // A text literal with the flag argument is the text setter.
  const Field result = setValue(settersSingleLineOf(FieldType::singleLine), "literal", false);
  EXPECT_EQ(result.typeCast<SingleLineField>()->fieldValue.value(), "literal");
  // The three-argument call is a text write even when the text reads "true", and a decision box
  // does not take texts.
  EXPECT_EQ(thrownError([] { (void)setValue(settersDecisionBox(false), "true", false); }), kSettersRefusal);
}

// Every member of the given value differs from the field's old one, so a setter that copied only
// the selection, or merged the two, would fail on at least one of the checks.
TEST(FieldValueSetters, ReplaceASingleChoiceValueWithEveryMember) {
  SingleSelectChoiceFieldValue given({kSettersChoiceB, kSettersChoiceC}, kSettersChoiceC, {kSettersChoiceB}, true);
  given.previousValue = std::nullopt;
  given.allChoicesLoaded = false;
  const std::vector<std::pair<const char*, Field>> fields{
      {"drop-down", settersSingleChoiceKind<DropdownField>(FieldType::dropdown)},
      {"radio", settersSingleChoiceKind<RadioField>(FieldType::radio)},
      {"users single-select", settersSingleChoiceKind<UserSingleSelectField>(FieldType::usersSingleSelect)},
      {"integration", settersSingleChoiceKind<IntegrationField>(FieldType::integration)},
  };
  // Drop-down and radio are reached through their family, while the users and integration structs
  // are tried separately. The lambda returns a reference into the field, so the field must outlive
  // its use.
  const auto valueOf = [](const Field& field) -> const SingleSelectChoiceFieldValue& {
    if (const auto* family = field.typeCast<SingleSelectChoiceFieldProtocol>()) return family->fieldValue;
    if (const auto* users = field.typeCast<UserSingleSelectField>()) return users->fieldValue;
    return field.typeCast<IntegrationField>()->fieldValue;
  };
  for (const auto& [name, field] : fields) {
    SCOPED_TRACE(name);
    for (const Field& result : {setValue(field, given), setValueFor(field, IV::singleSelectChoiceFieldValue(given)).value()}) {
      const SingleSelectChoiceFieldValue& value = valueOf(result);
      EXPECT_EQ(value.choices, given.choices);
      EXPECT_EQ(value.selectedChoice, kSettersChoiceC);
      // The given value is taken as it is: the old selection does not become the previous one.
      EXPECT_EQ(value.previousValue, std::nullopt);
      EXPECT_FALSE(value.allChoicesLoaded);
      EXPECT_TRUE(value.existingChoicesCleared);
      EXPECT_EQ(value.modifiedChoices, std::vector<Choice>{kSettersChoiceB});
    }
    // The original keeps both its selection and its previous choice.
    EXPECT_EQ(valueOf(field).selectedChoice, kSettersChoiceA);
    EXPECT_EQ(valueOf(field).previousValue, kSettersChoiceA);
  }
}

// A phone field does hold a single-choice value for its country, yet the setter has no case for
// its type code. The country can be changed through the phone-number case, where it is chosen by
// calling code.
TEST(FieldValueSetters, KeepAPhoneFieldsCountryOutOfTheSingleChoiceSetter) {
  const SingleSelectChoiceFieldValue country({kSettersChoiceC}, kSettersChoiceC);
  const Field phone = settersPhoneField();
  EXPECT_EQ(thrownError([&] { (void)setValue(phone, country); }), kSettersRefusal);
  EXPECT_EQ(setValueFor(phone, IV::singleSelectChoiceFieldValue(country)), std::nullopt);
}

// The selection is C then B, unlike the order of the choices, to show that it is stored as given
// and not sorted or rebuilt from the list.
TEST(FieldValueSetters, ReplaceAMultipleChoiceValueWithEveryMember) {
  MultiSelectChoiceFieldValue given({kSettersChoiceA, kSettersChoiceB, kSettersChoiceC},
                                    {kSettersChoiceC, kSettersChoiceB}, {kSettersChoiceC}, true);
  given.allChoicesLoaded = false;
  const std::vector<std::pair<const char*, Field>> fields{
      {"multi-select", settersMultiChoiceKind<MultiselectField>(FieldType::multiselect)},
      {"checkbox", settersMultiChoiceKind<CheckboxField>(FieldType::checkbox)},
      {"users multi-select", settersMultiChoiceKind<UserMultiSelectField>(FieldType::usersMultiSelect)},
  };
  // Users multi-select stands outside the family of the other two, so it is tried only after the
  // family cast has given null.
  const auto valueOf = [](const Field& field) -> const MultiSelectChoiceFieldValue& {
    if (const auto* family = field.typeCast<MultiSelectChoiceFieldProtocol>()) return family->fieldValue;
    return field.typeCast<UserMultiSelectField>()->fieldValue;
  };
  for (const auto& [name, field] : fields) {
    SCOPED_TRACE(name);
    for (const Field& result : {setValue(field, given), setValueFor(field, IV::multiSelectChoiceFieldValue(given)).value()}) {
      const MultiSelectChoiceFieldValue& value = valueOf(result);
      EXPECT_EQ(value.choices, given.choices);
      EXPECT_EQ(value.selectedChoices, (std::vector<Choice>{kSettersChoiceC, kSettersChoiceB}));
      // The given value has no previous selection, and that replaces the field's old previous
      // choice A; the setter does not derive one from the selection it overwrites.
      EXPECT_TRUE(value.previousValue.empty());
      EXPECT_FALSE(value.allChoicesLoaded);
      EXPECT_TRUE(value.existingChoicesCleared);
      EXPECT_EQ(value.modifiedChoices, std::vector<Choice>{kSettersChoiceC});
    }
    EXPECT_EQ(valueOf(field).selectedChoices, std::vector<Choice>{kSettersChoiceA});
  }
}

// One value is given to all four media kinds, and the bytes are compared on their own in addition
// to the equality check on the whole value.
TEST(FieldValueSetters, ReplaceAMediaValue) {
  const MediaFieldValue given(Data{4, 2}, "/files/new.pdf");
  const std::vector<std::pair<const char*, Field>> fields{
      {"audio", settersMediaKind<AudioField>(FieldType::audio)},
      {"video", settersMediaKind<VideoField>(FieldType::video)},
      {"file upload", settersMediaKind<FileUploadField>(FieldType::fileUpload)},
      {"signature", settersMediaKind<SignatureField>(FieldType::signature)},
  };
  // Audio and video share a family; file upload and signature are separate structs and are tried
  // in turn.
  const auto valueOf = [](const Field& field) -> const MediaFieldValue& {
    if (const auto* family = field.typeCast<MediaFieldProtocol>()) return family->fieldValue;
    if (const auto* upload = field.typeCast<FileUploadField>()) return upload->fieldValue;
    return field.typeCast<SignatureField>()->fieldValue;
  };
  for (const auto& [name, field] : fields) {
    SCOPED_TRACE(name);
    for (const Field& result : {setValue(field, given), setValueFor(field, IV::mediaFieldValue(given)).value()}) {
      EXPECT_EQ(valueOf(result), given);
      EXPECT_EQ(valueOf(result).fileData, (Data{4, 2}));
    }
    EXPECT_EQ(valueOf(field).sourcePath(), "/old.m4a");
  }
}

// Writing an image also rewrites the field's url, link-name and title texts. An absent part
// becomes an empty text instead of leaving the old one, so a title from the earlier image cannot
// stay behind.
TEST(FieldValueSetters, ReplaceAnImageAndMirrorItsTextsIntoTheField) {
  struct Case {
    const char* name;
    ImageFieldValue image;
    const char* url;
    const char* linkName;
    const char* title;
  };
  const std::vector<Case> cases{
      {"all three present", settersNewImage(), "/new.png", "new-link", "new title"},
      {"only a title",
       ImageFieldValue(Data{1}, std::nullopt, std::nullopt, std::nullopt, "T", std::nullopt, std::nullopt), "", "",
       "T"},
      {"nothing", ImageFieldValue(), "", "", ""},
  };
  // One field serves all cases, which works because no setter changes it; the checks after the
  // loop confirm that.
  const Field image = settersLinkKind<ImageField>(FieldType::image);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Field& result : {setValue(image, c.image), setValueFor(image, IV::imageFieldValue(c.image)).value()}) {
      const auto* changed = result.typeCast<ImageField>();
      EXPECT_EQ(changed->imageFieldValue, c.image);
      EXPECT_EQ(changed->urlFieldValue.value(), c.url);
      EXPECT_EQ(changed->linkNameFieldValue.value(), c.linkName);
      EXPECT_EQ(changed->titleFieldValue.value(), c.title);
      // Each text by the assignment rule: the url text had its flag cleared.
      EXPECT_EQ(changed->urlFieldValue.previousValue(), "remembered");
      EXPECT_EQ(changed->linkNameFieldValue.previousValue(), "old link");
      EXPECT_EQ(changed->titleFieldValue.previousValue(), "old title");
      EXPECT_TRUE(changed->isTitleFieldRequired);
    }
  }
  EXPECT_EQ(image.typeCast<ImageField>()->imageFieldValue.sourcePath(), "/old.png");
  EXPECT_EQ(image.typeCast<ImageField>()->titleFieldValue, TextFieldValue("old title"));
}

// The new list takes the place of the old one entirely: six sub-fields become one, and the five
// that were not mentioned are gone. A caller who wants to keep them has to pass them in.
TEST(FieldValueSetters, ReplaceSubFieldsWithoutMerging) {
  const std::vector<SubField> one{settersTextPart("address_line_1", "1 New Road")};
  const Field address = settersAddressField();
  ASSERT_EQ(address.typeCast<AddressField>()->subFields.size(), 6U);
  for (const Field& result : {setValue(address, one), setValueFor(address, IV::compositeFieldValue(one)).value()}) {
    const auto* changed = result.typeCast<AddressField>();
    ASSERT_EQ(changed->subFields.size(), 1U);
    EXPECT_EQ(std::get<TextSubField>(changed->subFields[0]).fieldValue.value(), "1 New Road");
    EXPECT_EQ(std::get<TextSubField>(changed->subFields[0]).fieldValue.previousValue(), "");
    // The coordinates and the map setting belong to the address field itself, not to its
    // sub-fields, so replacing the list does not reset them.
    EXPECT_EQ(changed->latitude, 12.5);
    EXPECT_EQ(changed->longitude, 77.25);
    EXPECT_TRUE(changed->isMapEnabled());
  }
  EXPECT_EQ(address.typeCast<AddressField>()->subFields.size(), 6U);

  // The names come in the reverse of the fixture's order. Matching by link name would have kept
  // first_name in front, whereas the result must start with last_name.
  const std::vector<SubField> reordered{settersTextPart("last_name", "Kim"), settersTextPart("first_name", "Jo")};
  const Field name = setValue(settersNameField(), reordered);
  const auto& parts = name.typeCast<NameField>()->subFields;
  ASSERT_EQ(parts.size(), 2U);
  EXPECT_EQ(subFieldProtocol(parts[0]).linkName, "last_name");
  EXPECT_EQ(subFieldProtocol(parts[1]).linkName, "first_name");
}

// ---------------------------------------------------------------------------------------------
// The cases only the central setter has.

TEST(FieldValueSetters, SetTheThreeURLTextsOfAURLOrImageField) {
  // Both structs belong to the link family, so one cast covers them. For an image field only the
  // texts change; unlike the image setter, this case does not touch the stored image.
  for (const Field& field : {settersLinkKind<UrlField>(FieldType::url), settersLinkKind<ImageField>(FieldType::image)}) {
    SCOPED_TRACE(static_cast<int>(field.kind()));
    const std::optional<Field> result = setValueFor(field, IV::urlFieldValue("u", "t", "l"), true);
    ASSERT_TRUE(result.has_value());
    const auto* changed = result->typeCast<LinkFieldProtocol>();
    EXPECT_EQ(changed->urlFieldValue.value(), "u");
    EXPECT_EQ(changed->titleFieldValue.value(), "t");
    EXPECT_EQ(changed->linkNameFieldValue.value(), "l");
    // By the assignment rule; `setPreviousValue` is not used by this case.
    EXPECT_EQ(changed->urlFieldValue.previousValue(), "remembered");
    EXPECT_EQ(changed->titleFieldValue.previousValue(), "old title");
    EXPECT_EQ(changed->linkNameFieldValue.previousValue(), "old link");
    // The image keeps its own path and title, so after this call they may differ from the field's
    // url and title texts.
    if (const auto* image = result->typeCast<ImageField>()) {
      EXPECT_EQ(image->imageFieldValue.sourcePath(), "/old.png");
      EXPECT_EQ(image->imageFieldValue.title, "old");
    }
    EXPECT_EQ(field.typeCast<LinkFieldProtocol>()->titleFieldValue, TextFieldValue("old title"));
  }
  EXPECT_EQ(setValueFor(settersSingleLineOf(FieldType::singleLine), IV::urlFieldValue("u", "t", "l")), std::nullopt);
}

// A phone field of the real calling-code table whose country is `region` (or none).
Field settersPhoneFieldIn(std::optional<std::string> region) {
  PhoneNumberField field(settersBase(FieldType::phoneNumber));
  field.numberFieldValue = settersRememberingText();
  // The selection is looked up in the same table that supplies the choices, so it is a genuine
  // table entry and can be compared with choiceForRegion later.
  field.countryFieldValue = SingleSelectChoiceFieldValue(PhoneCodeAssetHelper::phoneCodeChoiceList(),
                                                         region ? PhoneCodeAssetHelper::choiceForRegion(*region)
                                                                : std::nullopt);
  return field;
}

// Returns the key of the selected choice, which for these fields is the region, or nothing if no
// country is selected. The cast is not checked, so it must be given a phone field.
std::optional<std::string> settersSelectedRegion(const Field& field) {
  const auto& selected = field.typeCast<PhoneNumberField>()->countryFieldValue.selectedChoice;
  return selected ? std::optional<std::string>(selected->key) : std::nullopt;
}

// The setter first compares the calling code of the current region with the given one and keeps
// the region if they match; only otherwise does it ask the table. Jersey with "+44" therefore
// stays "je", while India with "+44" moves to "gb".
TEST(FieldValueSetters, SelectTheMainRegionOfACallingCodeUnlessTheFieldIsAlreadyInOneOfItsRegions) {
  struct Case {
    const char* name;
    std::optional<std::string> before;
    const char* countryCode;
    std::optional<std::string> after;
  };
  // Codes are compared whole, plus sign included. "+1876" on Canada moves to "jm" although it
  // begins with Canada's own "+1", and "44" without the plus matches no region, so the country
  // stays as it was.
  const std::vector<Case> cases{
      // A code several regions share gives its main region, not the first in table order.
      {"+44 from no country", std::nullopt, "+44", "gb"},
      {"+44 from India", "in", "+44", "gb"},
      {"+1 from India", "in", "+1", "us"},
      {"+7 from India", "in", "+7", "ru"},
      {"+39 from India", "in", "+39", "it"},
      {"+61 from India", "in", "+61", "au"},
      {"+590 from India", "in", "+590", "gp"},
      // A field already in a region of the code keeps it.
      {"+44 on Jersey", "je", "+44", "je"},
      {"+44 on Guernsey", "gg", "+44", "gg"},
      {"+1 on Canada", "ca", "+1", "ca"},
      {"+7 on Kazakhstan", "kz", "+7", "kz"},
      {"+61 on Christmas Island", "cx", "+61", "cx"},
      // A field in a region of another code moves to the code's main region.
      {"+1 on Jersey", "je", "+1", "us"},
      {"+1876 on Canada", "ca", "+1876", "jm"},
      {"+91 on United States", "us", "+91", "in"},
      // A code no region has leaves the country as it was.
      {"code of no region", "je", "+999", "je"},
      {"code without plus", "je", "44", "je"},
      {"empty code", std::nullopt, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Field phone = settersPhoneFieldIn(c.before);
    const std::optional<Field> result = setValueFor(phone, IV::phoneNumberFieldValue(c.countryCode, "5550100"), true);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(settersSelectedRegion(*result), c.after);
    // With no expected region there is no table entry to compare with; the check above has already
    // confirmed that the selection is empty.
    if (c.after) {
      EXPECT_EQ(result->typeCast<PhoneNumberField>()->countryFieldValue.selectedChoice,
                PhoneCodeAssetHelper::choiceForRegion(*c.after));
    }
    // The number is written before the country is considered, so it changes even when the code
    // belongs to no region.
    EXPECT_EQ(result->typeCast<PhoneNumberField>()->numberFieldValue.value(), "5550100");
    EXPECT_EQ(settersSelectedRegion(phone), c.before);
  }
}

// The value read from a phone field carries the calling code but not the region, so "+44" alone
// could not bring back Jersey. It works because the field being written is still in that region
// when the value returns.
TEST(FieldValueSetters, APhoneValueReadAndSetBackKeepsItsRegion) {
  // Every region of a shared code survives its own value going out and coming back in.
  for (const char* region : {"gb", "gg", "im", "je", "us", "ca", "pr", "do", "ru", "kz", "it", "va", "no", "sj",
                             "au", "cx", "cc", "ma", "eh", "re", "yt", "fi", "ax", "gp", "bl", "mf", "cw", "bq"}) {
    SCOPED_TRACE(region);
    Field phone = settersPhoneFieldIn(std::string(region));
    // Only the number changes here, so the region chosen by the fixture is still selected when the
    // value is read out.
    phone = setValue(phone, std::string("7700 900123"), false);
    const std::optional<Field> again = setValueFor(phone, getValue(phone));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(settersSelectedRegion(*again), std::optional<std::string>(region));
    EXPECT_EQ(getValue(*again), getValue(phone));
  }
}

// The field's list holds only A and B, so the selected India is not among its choices: the setter
// takes the choice from the calling-code table and does not add it to the list.
TEST(FieldValueSetters, SetAPhoneNumberOnlyWithinTheCountryValue) {
  const Field phone = settersPhoneField();
  const std::optional<Field> result = setValueFor(phone, IV::phoneNumberFieldValue("+91", "5550100"), true);
  ASSERT_TRUE(result.has_value());
  const auto* changed = result->typeCast<PhoneNumberField>();
  EXPECT_EQ(changed->numberFieldValue.value(), "5550100");
  // The flag passed as true has no effect outside the text case, so the rule's "remembered"
  // remains and the new number does not replace it.
  EXPECT_EQ(changed->numberFieldValue.previousValue(), "remembered");
  EXPECT_EQ(changed->countryFieldValue.selectedChoice, Choice::undecoded("in", "+91"));
  // Nothing else of the country value changes.
  EXPECT_EQ(changed->countryFieldValue.previousValue, kSettersChoiceA);
  EXPECT_EQ(changed->countryFieldValue.choices, (std::vector<Choice>{kSettersChoiceA, kSettersChoiceB}));
  EXPECT_EQ(phone.typeCast<PhoneNumberField>()->countryFieldValue.selectedChoice, kSettersChoiceB);
  EXPECT_EQ(phone.typeCast<PhoneNumberField>()->numberFieldValue.value(), "shown");
}

// An empty record is a value, not a refusal: the setter returns a field whose selection is
// cleared. In both cases the loaded list keeps its two records.
TEST(FieldValueSetters, SelectOrClearACRMRecordAndKeepTheLoadedList) {
  struct Case {
    const char* name;
    std::optional<CRMFieldValue> record;
  };
  const Field crm = settersCRMField();
  for (const Case& c : {Case{"a record", settersCRMRecord("2", "Two")}, Case{"no record", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    const std::optional<Field> result = setValueFor(crm, IV::crmFieldValue(c.record));
    ASSERT_TRUE(result.has_value());
    const auto* changed = result->typeCast<CRMField>();
    EXPECT_EQ(changed->selectedValue.has_value(), c.record.has_value());
    if (c.record) {
      EXPECT_EQ(changed->selectedValue->id, "2");
      EXPECT_EQ(changed->selectedValue->value, "Two");
    }
    // The size is asserted first because the next line indexes the second record.
    ASSERT_EQ(changed->fieldValue.size(), 2U);
    EXPECT_EQ(changed->fieldValue[1].id, "2");
    EXPECT_EQ(changed->serviceType, "crm");
  }
  EXPECT_EQ(crm.typeCast<CRMField>()->selectedValue->id, "1");
}

// The model, tags and saturation are all replaced together. The setter does not check the model
// against the library, which has only model 1, so model 2 is accepted as it is.
TEST(FieldValueSetters, ReplaceAnARValueAndKeepTheLibrary) {
  ARTag tag;
  tag.title = "seat";
  const ARFieldValue given(settersARModel(2), {tag}, ARSaturation{.isSaturated = true});
  const Field ar = settersARField();
  const std::optional<Field> result = setValueFor(ar, IV::arFieldValue(given));
  ASSERT_TRUE(result.has_value());
  const auto* changed = result->typeCast<ARField>();
  EXPECT_EQ(changed->fieldValue, given);
  EXPECT_EQ(changed->arLibrary, ar.typeCast<ARField>()->arLibrary);
  EXPECT_EQ(changed->arSetIds, std::vector<std::int64_t>{4});
  EXPECT_EQ(ar.typeCast<ARField>()->fieldValue.model, settersARModel(1));
}

// Asks every kind with the flag both off and on, since a kind that accepts many values must still
// not treat the absence of one as a change.
TEST(FieldValueSetters, GiveNothingForNoValueWhateverTheKind) {
  for (const SettersKindCase& kind : settersEveryKind()) {
    SCOPED_TRACE(kind.name);
    EXPECT_EQ(setValueFor(kind.field, IV::noValueFound(), false), std::nullopt);
    EXPECT_EQ(setValueFor(kind.field, IV::noValueFound(), true), std::nullopt);
  }
}

TEST(FieldValueSetters, IgnoreSetPreviousValueOutsideTheTextCase) {
  // The same input with either flag gives the same field, for every case but the text one.
  for (const SettersKindCase& kind : settersEveryKind()) {
    for (const SettersCall& call : settersEveryCall()) {
      // Only the text setter reads the flag, so its results may differ and are left out of the
      // comparison.
      if (call.input.kind() == InputValues::Case::textFieldValue) continue;
      const std::optional<Field> without = setValueFor(kind.field, call.input, false);
      const std::optional<Field> with = setValueFor(kind.field, call.input, true);
      // A pair that the field refuses has no result to compare; which pairs are refused is settled
      // by the table test.
      if (!without) continue;
      SCOPED_TRACE(std::string(kind.name) + " / " + call.name);
      ASSERT_TRUE(with.has_value());
      // Url parts and image values write the link texts, and the phone case writes the number. A
      // flag that leaked into those setters would show up as a different previous text here.
      if (const auto* link = without->typeCast<LinkFieldProtocol>()) {
        EXPECT_EQ(link->urlFieldValue, with->typeCast<LinkFieldProtocol>()->urlFieldValue);
        EXPECT_EQ(link->titleFieldValue, with->typeCast<LinkFieldProtocol>()->titleFieldValue);
      }
      if (const auto* phone = without->typeCast<PhoneNumberField>()) {
        EXPECT_EQ(phone->numberFieldValue, with->typeCast<PhoneNumberField>()->numberFieldValue);
      }
    }
  }
}

TEST(FieldValueSetters, TakeBackWhatTheReaderGives) {
  // Every field holding a value takes its own current value back unchanged, and a field without
  // one takes nothing.
  for (const SettersKindCase& kind : settersEveryKind()) {
    SCOPED_TRACE(kind.name);
    // Reads the value in the form that the central setter takes, so the two can be chained without
    // any conversion between them.
    const InputValues current = getValue(kind.field);
    const std::optional<Field> result = setValueFor(kind.field, current);
    // A field from which nothing can be read must also refuse that answer when it is set, and
    // there is then nothing more to compare.
    if (current.kind() == InputValues::Case::noValueFound) {
      EXPECT_EQ(result, std::nullopt);
      continue;
    }
    ASSERT_TRUE(result.has_value());
    // The values are compared, not the fields: writing a text back runs the assignment rule, which
    // can change its history and flag although the shown text is the same.
    EXPECT_EQ(getValue(*result), current);
  }
}

}  // namespace field_value_setters_test
}  // namespace omcore
