/*
 * Runs one table of inputs through DraftParser::setValue and FormWorkFlowController::setValue and
 * checks the resulting field and the effect flag of both. Small helpers build fields with a known
 * held value, bothSettersCases joins them with inputs and checks, and the single test walks the
 * rows. A row without a script outcome reuses the draft's check but expects the script's effect to
 * be true, so a row whose draft effect is false has to spell out the script side as well.
 */
#include "omcore/snapshot/DraftParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SectionField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "testing/WorkFlowFixture.h"

// The draft restorer's setter beside the script runs' setter: one table of inputs, with what each
// setter makes of them. Where a row gives no outcome of the script runs, both setters agree.

namespace omcore {
namespace {

using testing::workFlowBase;
using testing::workFlowChoice;
using testing::workFlowChoices;

// A check to run on the resulting field and the flag expected with it. The flag defaults to true,
// so rows write false only where the draft's setter finds nothing changed.
struct SetterOutcome {
  std::function<void(const Field&)> expect;
  bool hasEffect = true;
};

// One row of the table. Members left out of a row reach the setters as an empty list, a choice
// with empty key and value, an empty text, no part name or no AR set. The rows use designated
// initialisers, which C++ accepts only in declaration order, so moving a member here means
// reordering the rows too.
struct BothSettersCase {
  std::string label;
  Field field;
  std::vector<Choice> choices = {};
  Choice choice = Choice::undecoded("", "");
  std::string text = {};
  std::string subField = {};
  std::optional<ARSet> arSet = std::nullopt;
  SetterOutcome draft;
  /// What the script runs' setter does, where it differs.
  std::optional<SetterOutcome> script = std::nullopt;
};

// Rows compare this as a vector, so a wrong order or a key selected twice fails as well as a
// missing key.
std::vector<std::string> setterSelectedKeys(const Field& field) {
  return testing::choiceKeys(testing::fieldAs<MultiSelectChoiceFieldProtocol>(field).fieldValue.selectedChoices);
}

// Throws when no part has the name, so a mistyped name in a row fails the test with that name in
// the message instead of returning a part that is not there.
const SubField& setterPart(const Field& field, std::string_view linkName) {
  for (const SubField& part : testing::fieldAs<CompositeFieldProtocol>(field).subFields) {
    if (subFieldProtocol(part).linkName == linkName) return part;
  }
  throw std::runtime_error("no part " + std::string(linkName));
}

// Stores two records but selects neither, so a selectedValue seen after a call was put there by
// the setter.
Field crmWithIdsOneAndTwo() {
  CRMField field(workFlowBase(FieldType::crm, "Account"));
  for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{{"1", "One"}, {"2", "Two"}}) {
    CRMFieldValue stored;
    stored.id = id;
    stored.value = name;
    field.fieldValue.push_back(stored);
  }
  return field;
}

// The country's keys and names are different strings (in and India), which lets a row tell a
// choice matched by its name from one built out of the given text.
Field addressWithIndia() {
  AddressField field(workFlowBase(FieldType::address, "Address"));
  field.subFields = {testing::workFlowTextPart("address_line_1"),
                     testing::workFlowChoicePart("country", {Choice::undecoded("in", "India"), Choice::undecoded("fr", "France")})};
  return field;
}

// The country +91 is selected but its previous value is not set here, so the phone rows can see
// which setter fills it in.
Field phoneHolding(std::string number) {
  PhoneNumberField field(workFlowBase(FieldType::phoneNumber, "Phone"));
  field.numberFieldValue = TextFieldValue(std::move(number));
  field.countryFieldValue.selectedChoice = Choice::undecoded("in", "+91");
  return field;
}

Field urlHolding(std::string url) {
  UrlField field(workFlowBase(FieldType::url, "Site"));
  field.urlFieldValue = TextFieldValue(std::move(url));
  return field;
}

// Passing nullopt makes a field that holds no path, the starting point for the row where nothing
// changes.
Field audioAt(std::optional<std::string> path) {
  AudioField field(workFlowBase(FieldType::audio, "Voice"));
  field.fieldValue = MediaFieldValue(std::nullopt, std::move(path));
  return field;
}

// Id and name are set apart from each other, so two models can share a name and still be told
// apart by id.
ARModel namedModel(std::int64_t id, std::string name) {
  ARModel model = testing::workFlowARModel(id);
  model.name = std::move(name);
  return model;
}

// Holds the model Pump with id 1 and a single tag. The tag count after a call shows whether the
// setter kept or dropped the annotation.
Field arWithTaggedModel() {
  ARField field(workFlowBase(FieldType::ar, "Scene"));
  field.fieldValue.model = namedModel(1, "Pump");
  field.fieldValue.annotation = {ARTag{}};
  return field;
}

// The set's own id is just a value to fill in; the checks look only at the models.
ARSet setOf(std::vector<ARModel> models) {
  ARSet set;
  set.id = 7;
  set.models = std::move(models);
  return set;
}

Field decisionHolding(bool on) {
  DecisionBox field(workFlowBase(FieldType::decisionBox, "Agree"));
  field.fieldValue.value = on;
  return field;
}

// The constructor text is stored as given, while a write through a setter is normalised to HH:mm.
// A field made with 02:30 PM therefore ends with 14:30 even when it is given its own text again.
Field dateTimeHolding(std::string text) {
  DateTimeField field(workFlowBase(FieldType::dateTime, "Meeting"));
  field.dateTimeFormatProperties = DateTimeFormatProperties{"dd-MMM-yyyy", "UTC", true};
  field.timeDisplayOption = "HH:mm";
  field.fieldValue = TextFieldValue(std::move(text));
  return field;
}

// A custom field over a single-line base type. Its checks dereference getCustomQuvaFieldValue, so
// the custom value has to be created here before a row uses it.
Field customAIField() {
  QuvaField field(workFlowBase(FieldType::quva, "Summary"));
  field.isCustomQuvaField = true;
  field.baseFieldType = FieldType::singleLine;
  field.createCustomQuvaField();
  return field;
}

// Builds the whole table anew on each call. Rows follow the order in which the draft's setter
// tests a field, so a new row belongs beside the step that takes its field.
std::vector<BothSettersCase> bothSettersCases() {
  std::vector<BothSettersCase> cases;
  const auto add = [&](BothSettersCase c) { cases.push_back(std::move(c)); };

  // 1. Multiple choice: the loaded keys of the list, in order, each once (both setters).
  add({.label = "checkbox A, B, C holding A, given A, B, X",
       .field = testing::workFlowCheckbox("Tags", {"A", "B", "C"}, {"A"}),
       .choices = workFlowChoices({"A", "B", "X"}),
       .draft = {[](const Field& f) { EXPECT_EQ(setterSelectedKeys(f), (std::vector<std::string>{"A", "B"})); }}});
  // The selection stays A, yet both setters report an effect, because this step does not compare
  // the old keys with the new.
  add({.label = "checkbox holding A, given A",
       .field = testing::workFlowCheckbox("Tags", {"A", "B", "C"}, {"A"}),
       .choices = workFlowChoices({"A"}),
       .draft = {[](const Field& f) { EXPECT_EQ(setterSelectedKeys(f), std::vector<std::string>{"A"}); }}});
  // The field is a lookup, so X is selected though the list holds only A; in the plain checkbox of
  // the first row X was dropped.
  add({.label = "lookup checkbox given X",
       .field = testing::workFlowCheckbox("Tags", {"A"}, {}, true),
       .choices = workFlowChoices({"X"}),
       .draft = {[](const Field& f) { EXPECT_EQ(setterSelectedKeys(f), std::vector<std::string>{"X"}); }}});

  // 2. Single choice: a draft's key is taken whether loaded or not.
  add({.label = "drop-down given a key it has not loaded",
       .field = testing::workFlowDropdown("Status", {"A", "B"}, "B"),
       .choice = Choice::undecoded("Z", "Zed"),
       .draft = {[](const Field& f) {
         // The unknown choice Z is selected but not added to the list, which still reads A, B. The
         // script's setter refuses the unloaded key and keeps B.
         EXPECT_EQ(testing::selectedChoiceOf(f), Choice::undecoded("Z", "Zed"));
         EXPECT_EQ(testing::choiceKeys(testing::fieldAs<DropdownField>(f).fieldValue.choices), (std::vector<std::string>{"A", "B"}));
       }},
       .script = SetterOutcome{[](const Field& f) { EXPECT_EQ(testing::selectedChoiceOf(f), workFlowChoice("B")); }}});
  // The text names no offered choice, so the draft's setter makes one with the decoded text as key
  // and value: Red &amp; Blue becomes Red & Blue. The script's setter keeps B.
  add({.label = "drop-down given the text Red &amp; Blue",
       .field = testing::workFlowDropdown("Status", {"A", "B"}, "B"),
       .text = "Red &amp; Blue",
       .draft = {[](const Field& f) { EXPECT_EQ(testing::selectedChoiceOf(f), Choice::undecoded("Red & Blue", "Red & Blue")); }},
       .script = SetterOutcome{[](const Field& f) { EXPECT_EQ(testing::selectedChoiceOf(f), workFlowChoice("B")); }}});
  // With no key, no list and no text the substitute has an empty key, so both setters clear the
  // held B.
  add({.label = "drop-down given nothing",
       .field = testing::workFlowDropdown("Status", {"A", "B"}, "B"),
       .draft = {[](const Field& f) { EXPECT_EQ(testing::selectedChoiceOf(f), std::nullopt); }}});
  // C comes in through the list, not as the choice, so it is the substitute that is selected and
  // then appended after A.
  add({.label = "lookup drop-down given the list [C]",
       .field = testing::workFlowDropdown("Customer", {"A"}, std::nullopt, true),
       .choices = workFlowChoices({"C"}),
       .draft = {[](const Field& f) {
         EXPECT_EQ(testing::selectedChoiceOf(f), workFlowChoice("C"));
         EXPECT_EQ(testing::choiceKeys(testing::fieldAs<DropdownField>(f).fieldValue.choices), (std::vector<std::string>{"A", "C"}));
       }}});
  // Here C comes in as a choice with a key. It is selected on the early path, which leaves a
  // lookup's list alone, so the list stays at A instead of growing as in the row before.
  add({.label = "lookup drop-down given the choice C",
       .field = testing::workFlowDropdown("Customer", {"A"}, std::nullopt, true),
       .choice = workFlowChoice("C"),
       .draft = {[](const Field& f) {
         EXPECT_EQ(testing::selectedChoiceOf(f), workFlowChoice("C"));
         EXPECT_EQ(testing::choiceKeys(testing::fieldAs<DropdownField>(f).fieldValue.choices), std::vector<std::string>{"A"});
       }}});

  // 3. Integration.
  add({.label = "integration given the default choice",
       .field = Field(IntegrationField(workFlowBase(FieldType::integration, "Ticket"))),
       .draft = {[](const Field& f) { EXPECT_EQ(testing::selectedChoiceOf(f), Choice::undecoded("", "")); }}});

  // 6. CRM.
  add({.label = "CRM given a held id with another name",
       .field = crmWithIdsOneAndTwo(),
       .choice = Choice::undecoded("2", "other"),
       .draft = {[](const Field& f) { EXPECT_EQ(testing::fieldAs<CRMField>(f).selectedValue->value, "Two"); }}});
  // Id 3 is not among the stored records, so the selection is made from the given choice and takes
  // its name, Other.
  add({.label = "CRM given a new id",
       .field = crmWithIdsOneAndTwo(),
       .choice = Choice::undecoded("3", "Other"),
       .draft = {[](const Field& f) {
         EXPECT_EQ(testing::fieldAs<CRMField>(f).selectedValue->id, "3");
         EXPECT_EQ(testing::fieldAs<CRMField>(f).selectedValue->value, "Other");
       }}});
  // An id that is not stored and has no name gives nothing to show, and both setters end without a
  // selection.
  add({.label = "CRM given a new id without a name",
       .field = crmWithIdsOneAndTwo(),
       .choice = Choice::undecoded("3", ""),
       .draft = {[](const Field& f) { EXPECT_FALSE(testing::fieldAs<CRMField>(f).selectedValue); }}});

  // 7. Name and address parts: a draft's part value is its previous value too.
  add({.label = "address country given the choice india",
       .field = addressWithIndia(),
       .choice = Choice::undecoded("india", "india"),
       .subField = "country",
       .draft = {[](const Field& f) {
         // The key india is not one the part offers (it has in and fr), but a choice with a key is
         // taken as given. Only the previous value separates the two setters.
         const auto& country = std::get<SingleSelectChoiceSubField>(setterPart(f, "country")).fieldValue;
         EXPECT_EQ(country.selectedChoice, Choice::undecoded("india", "india"));
         EXPECT_EQ(country.previousValue, Choice::undecoded("india", "india"));
       }},
       .script = SetterOutcome{[](const Field& f) {
         const auto& country = std::get<SingleSelectChoiceSubField>(setterPart(f, "country")).fieldValue;
         EXPECT_EQ(country.selectedChoice, Choice::undecoded("india", "india"));
         EXPECT_EQ(country.previousValue, std::nullopt);
       }}});
  // A bare text is matched against the offered names despite its letter case: india finds India,
  // and the selection carries the key in instead of a key made from the text.
  add({.label = "address country given the text india",
       .field = addressWithIndia(),
       .text = "india",
       .subField = "country",
       .draft = {[](const Field& f) {
         const auto& country = std::get<SingleSelectChoiceSubField>(setterPart(f, "country")).fieldValue;
         EXPECT_EQ(country.selectedChoice, Choice::undecoded("in", "India"));
         EXPECT_EQ(country.previousValue, Choice::undecoded("in", "India"));
       }},
       .script = SetterOutcome{[](const Field& f) {
         const auto& country = std::get<SingleSelectChoiceSubField>(setterPart(f, "country")).fieldValue;
         EXPECT_EQ(country.selectedChoice, Choice::undecoded("in", "India"));
         EXPECT_EQ(country.previousValue, std::nullopt);
       }}});
  // Chile matches neither India nor France, so the part ends without a selection. A top-level
  // drop-down differs: the draft's setter turns an unknown text into a choice of its own there.
  add({.label = "address country given a text it does not offer",
       .field = addressWithIndia(),
       .text = "Chile",
       .subField = "country",
       .draft = {[](const Field& f) {
         EXPECT_FALSE(std::get<SingleSelectChoiceSubField>(setterPart(f, "country")).fieldValue.selectedChoice);
       }}});
  // Ann is replaced by Bea in both runs. The draft's setter also makes Bea the previous value,
  // while the script's setter leaves Ann there.
  add({.label = "name text part",
       .field = testing::workFlowName("Name", "Ann"),
       .text = "Bea",
       .subField = "first_name",
       .draft = {[](const Field& f) {
         EXPECT_EQ(std::get<TextSubField>(setterPart(f, "first_name")).fieldValue.value(), "Bea");
         EXPECT_EQ(std::get<TextSubField>(setterPart(f, "first_name")).fieldValue.previousValue(), "Bea");
       }},
       .script = SetterOutcome{[](const Field& f) {
         EXPECT_EQ(std::get<TextSubField>(setterPart(f, "first_name")).fieldValue.previousValue(), "Ann");
       }}});
  // Without a part name the composite step is skipped and no later step takes the field. Ann
  // stays, and the effect is still true, as for other fields that fall through.
  add({.label = "name field without a part name is left as it is",
       .field = testing::workFlowName("Name", "Ann"),
       .text = "Bea",
       .draft = {[](const Field& f) { EXPECT_EQ(std::get<TextSubField>(setterPart(f, "first_name")).fieldValue.value(), "Ann"); }}});

  // 8. Phone: the draft's setter tells whether anything changed.
  add({.label = "phone given its own number without a calling code",
       .field = phoneHolding("12345"),
       .text = "12345",
       .draft = {[](const Field& f) { EXPECT_EQ(testing::fieldAs<PhoneNumberField>(f).numberFieldValue.value(), "12345"); }, false},
       .script = SetterOutcome{[](const Field& f) { EXPECT_EQ(testing::fieldAs<PhoneNumberField>(f).numberFieldValue.value(), "12345"); }}});
  // The text splits into +91 and 9876543210, both already held, so the draft's effect is false.
  // The country's previous value is written all the same, which shows that a false effect does not
  // mean an untouched field.
  add({.label = "phone given its own number with its calling code",
       .field = phoneHolding("9876543210"),
       .text = "+919876543210",
       .draft = {[](const Field& f) {
                   EXPECT_EQ(testing::fieldAs<PhoneNumberField>(f).countryFieldValue.previousValue->value, "+91");
                 },
                 false},
       .script = SetterOutcome{[](const Field& f) {
         EXPECT_FALSE(testing::fieldAs<PhoneNumberField>(f).countryFieldValue.previousValue);
       }}});
  // The calling code is the held one, so the number decides: 12345 against 9876543210 is a change.
  add({.label = "phone given another number with its calling code",
       .field = phoneHolding("12345"),
       .text = "+919876543210",
       .draft = {[](const Field& f) { EXPECT_EQ(testing::fieldAs<PhoneNumberField>(f).numberFieldValue.value(), "9876543210"); }, true},
       .script = SetterOutcome{[](const Field& f) { EXPECT_EQ(testing::fieldAs<PhoneNumberField>(f).numberFieldValue.value(), "9876543210"); }}});

  // 9. URL.
  add({.label = "URL anchor",
       .field = urlHolding(""),
       .text = "<a href='docs/a' title='T'>L</a>",
       .draft = {[](const Field& f) {
         // The anchor is taken apart: the href becomes the address, the title attribute the title,
         // and the text between the tags the link name.
         EXPECT_EQ(testing::fieldAs<UrlField>(f).urlFieldValue.value(), "docs/a");
         EXPECT_EQ(testing::fieldAs<UrlField>(f).titleFieldValue.value(), "T");
         EXPECT_EQ(testing::fieldAs<UrlField>(f).linkNameFieldValue.value(), "L");
       }}});
  // A plain address has no title to take, so the title stays empty. Equal texts make the draft's
  // effect false, whereas the script's setter reports true.
  add({.label = "URL given the address it holds",
       .field = urlHolding("https://e.example"),
       .text = "https://e.example",
       .draft = {[](const Field& f) { EXPECT_EQ(testing::fieldAs<UrlField>(f).titleFieldValue.value(), ""); }, false},
       .script = SetterOutcome{[](const Field& f) { EXPECT_EQ(testing::fieldAs<UrlField>(f).titleFieldValue.value(), ""); }}});

  // 10. Image: every image tag becomes its source; text outside tags stays.
  for (const auto& [text, source] : std::vector<std::pair<std::string, std::string>>{
           {"<p><img src='x/y.png'></p>", "<p>x/y.png</p>"}, {"<img src = 'a.png'></img>", "a.png"}, {"a.png", "a.png"}}) {
    // The check runs after this loop and its list of pairs are gone, so the lambda keeps its own
    // copy of source. In the first pair the paragraph tags stay around the path, and both the
    // image value and the URL value receive the same result.
    add({.label = "image given " + text,
         .field = Field(ImageField(workFlowBase(FieldType::image, "Photo"))),
         .text = text,
         .draft = {[source = source](const Field& f) {
           EXPECT_EQ(testing::fieldAs<ImageField>(f).imageFieldValue.sourcePath(), source);
           EXPECT_EQ(testing::fieldAs<ImageField>(f).urlFieldValue.value(), source);
         }}});
  }

  // 11. Media: the effect is whether the path changed.
  add({.label = "audio with a path given the empty text",
       .field = audioAt("v.mp4"),
       .draft = {[](const Field& f) { EXPECT_FALSE(testing::fieldAs<AudioField>(f).fieldValue.sourcePath()); }, true}});
  // No path before and none after is no change for the draft, while the script's setter reports an
  // effect here too.
  add({.label = "audio without a path given the empty text",
       .field = audioAt(std::nullopt),
       .draft = {[](const Field& f) { EXPECT_FALSE(testing::fieldAs<AudioField>(f).fieldValue.sourcePath()); }, false},
       .script = SetterOutcome{[](const Field& f) { EXPECT_FALSE(testing::fieldAs<AudioField>(f).fieldValue.sourcePath()); }}});

  // 13. AR: a draft keeps the model's tags.
  add({.label = "AR given a set whose first model has the held model's name",
       .field = arWithTaggedModel(),
       .arSet = setOf({namedModel(9, "Pump"), namedModel(10, "Valve")}),
       .draft = {[](const Field& f) {
                   EXPECT_EQ(testing::fieldAs<ARField>(f).fieldValue.model->id, 9);
                   EXPECT_EQ(testing::fieldAs<ARField>(f).fieldValue.annotation.size(), 1U);
                 },
                 false},
       .script = SetterOutcome{[](const Field& f) {
         EXPECT_EQ(testing::fieldAs<ARField>(f).fieldValue.model->id, 9);
         EXPECT_TRUE(testing::fieldAs<ARField>(f).fieldValue.annotation.empty());
       }}});
  // A missing set removes the held model, and going from a model to none counts as a change.
  add({.label = "AR given no set",
       .field = arWithTaggedModel(),
       .draft = {[](const Field& f) { EXPECT_FALSE(testing::fieldAs<ARField>(f).fieldValue.model); }, true}});

  // 14. By kind: the draft's setter tells whether the text changed.
  add({.label = "decision box holding true given TRUE",
       .field = decisionHolding(true),
       .text = "TRUE",
       .draft = {[](const Field& f) { EXPECT_TRUE(testing::fieldAs<DecisionBox>(f).fieldValue.value); }, false},
       .script = SetterOutcome{[](const Field& f) { EXPECT_TRUE(testing::fieldAs<DecisionBox>(f).fieldValue.value); }}});
  // The text is not the word true, so a box that was on goes off. This is a real change, and the
  // default effect of true fits both setters.
  add({.label = "decision box holding true given yes",
       .field = decisionHolding(true),
       .text = "yes",
       .draft = {[](const Field& f) { EXPECT_FALSE(testing::fieldAs<DecisionBox>(f).fieldValue.value); }}});
  // The draft compares the held text with the given one before normalising, so the effect is false
  // even though the stored text changes from 02:30 PM to 14:30.
  add({.label = "date-time holding the raw text",
       .field = dateTimeHolding("05-Mar-2026 02:30 PM"),
       .text = "05-Mar-2026 02:30 PM",
       .draft = {[](const Field& f) { EXPECT_EQ(testing::fieldAs<DateTimeField>(f).fieldValue.value(), "05-Mar-2026 14:30"); }, false},
       .script = SetterOutcome{[](const Field& f) { EXPECT_EQ(testing::fieldAs<DateTimeField>(f).fieldValue.value(), "05-Mar-2026 14:30"); }}});
  // Writing the held text again is where the flags part: false from the draft's setter, true from
  // the script's.
  add({.label = "single line given the text it holds",
       .field = testing::workFlowText("Title", "same"),
       .text = "same",
       .draft = {[](const Field& f) { EXPECT_EQ(testing::fieldAs<SingleLineField>(f).fieldValue.previousValue(), "same"); }, false},
       .script = SetterOutcome{[](const Field& f) { EXPECT_EQ(testing::fieldAs<SingleLineField>(f).fieldValue.previousValue(), "same"); }}});
  // The counterpart of the row above: old differs from new, so both setters report true and one
  // check serves both.
  add({.label = "single line given a new text",
       .field = testing::workFlowText("Title", "old"),
       .text = "new",
       .draft = {[](const Field& f) { EXPECT_EQ(testing::fieldAs<SingleLineField>(f).fieldValue.value(), "new"); }}});
  // A fresh notes field has an empty previous value. The draft's setter fills it along with the
  // text; the script's setter leaves it empty.
  add({.label = "notes: the text is the previous value too",
       .field = Field(NotesField(workFlowBase(FieldType::notes, "Hint"))),
       .text = "<b>x</b>",
       .draft = {[](const Field& f) { EXPECT_EQ(testing::fieldAs<NotesField>(f).previousValue, "<b>x</b>"); }},
       .script = SetterOutcome{[](const Field& f) { EXPECT_EQ(testing::fieldAs<NotesField>(f).previousValue, ""); }}});
  // Empty over empty is no change for the draft, and the field stays enabled. The script's setter
  // writes -NA- for an empty text and disables the field.
  add({.label = "custom AI field given the empty text: no stand-in text",
       .field = customAIField(),
       .draft = {[](const Field& f) {
                   EXPECT_EQ(testing::fieldAs<QuvaField>(f).getCustomQuvaFieldValue()->value(), "");
                   EXPECT_FALSE(testing::fieldAs<QuvaField>(f).isDisabled());
                 },
                 false},
       .script = SetterOutcome{[](const Field& f) {
         EXPECT_EQ(testing::fieldAs<QuvaField>(f).getCustomQuvaFieldValue()->value(), "-NA-");
         EXPECT_TRUE(testing::fieldAs<QuvaField>(f).isDisabled());
       }}});
  // The check is empty because no signature content is compared; the row pins the effect of true
  // and, through the test loop, the unchanged kind.
  add({.label = "signature is left as it is",
       .field = Field(SignatureField(workFlowBase(FieldType::signature, "Sign"))),
       .text = "x",
       .draft = {[](const Field&) {}}});
  // The type code leads to the decision box case, but the struct is a single line, so the cast
  // fails there and the text true is not written.
  add({.label = "a single-line struct under a decision box code is left as it is",
       .field = Field(SingleLineField(workFlowBase(FieldType::decisionBox, "Odd"))),
       .text = "true",
       .draft = {[](const Field& f) { EXPECT_EQ(testing::fieldAs<SingleLineField>(f).fieldValue.value(), ""); }}});
  return cases;
}

TEST(DraftValueSetter, EachDispatchStepBesideTheScriptRunsSetter) {
  for (const BothSettersCase& c : bothSettersCases()) {
    SCOPED_TRACE(c.label);
    // A second handle on the row's field, used for both calls. The loop's last check needs the two
    // still to share storage, which would fail if a setter had edited the field it was given.
    const Field given = c.field;
    const FieldSetValueAdapter draft = DraftParser::setValue(given, c.choices, c.choice, c.text, c.subField, c.arSet);
    EXPECT_EQ(draft.taskHasEffect, c.draft.hasEffect) << "draft";
    // Guards against a setter that answers a field of another struct than the one it was given.
    EXPECT_EQ(draft.taskField.kind(), c.field.kind());
    {
      SCOPED_TRACE("draft");
      c.draft.expect(draft.taskField);
    }
    // The fallback takes over the draft's check but not its flag: the script's effect is expected
    // to be true.
    const SetterOutcome& script = c.script ? *c.script : SetterOutcome{c.draft.expect, true};
    // Gets the same arguments and the same untouched field, not the draft's result, so neither run
    // can influence the other.
    const FieldSetValueAdapter run = FormWorkFlowController::setValue(given, c.choices, c.choice, c.text, c.subField, c.arSet);
    EXPECT_EQ(run.taskHasEffect, script.hasEffect) << "script";
    {
      SCOPED_TRACE("script");
      script.expect(run.taskField);
    }
    // Both answer a copy: the field given is a value.
    EXPECT_TRUE(c.field.sharesStorageWith(given));
  }
}

}  // namespace
}  // namespace omcore
