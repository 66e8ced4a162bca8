/*
 * Checks two FormWorkFlowController operations, setValue and clearChoices, by running tables of
 * cases against them. Small builders make fields with known starting content, and setValueCases
 * pairs each one with the input of a task and a check on the returned field. One loop runs them
 * all and also compares storage, which tells a changed copy from a field handed back as it was.
 * The clearing test first marks the members of each choice field, so that afterwards it can tell
 * what was wiped from what was kept.
 */
#include "omcore/workflow/FormWorkFlowController.h"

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
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "testing/WorkFlowFixture.h"

namespace omcore {
namespace {

using testing::workFlowBase;
using testing::workFlowChoice;
using testing::workFlowChoices;

/// One set-value task: the field, what the task carries, what the field must hold afterwards.
struct SetValueCase {
  // The cases use designated initialisers, which C++ requires in declaration order, so moving a
  // member here means reordering the entries that name it.
  std::string label;
  Field field;
  std::vector<Choice> choices = {};
  // The default has an empty key and an empty display text, and stands for a task that carries no
  // choice.
  Choice choice = Choice::undecoded("", "");
  std::string text = {};
  std::string subField = {};
  std::optional<ARSet> arSet = std::nullopt;
  // Left empty for kinds without a rule. The test loop reads that as a demand that the returned
  // field still shares storage with the given one.
  std::function<void(const Field&)> expect = {};
  // Expected taskHasEffect. It is true even for fields that are left alone; the formula that
  // already holds its text is the case that sets it to false.
  bool hasEffect = true;
  /// The field comes back as given, not even copied.
  bool leftAsGiven = false;
};

// Reads both multiple choice shapes: the shared protocol first, then the users field, which is
// asked for by its own type.
std::vector<std::string> selectedKeys(const Field& field) {
  if (const auto* multi = field.typeCast<MultiSelectChoiceFieldProtocol>()) return testing::choiceKeys(multi->fieldValue.selectedChoices);
  if (const auto* user = field.typeCast<UserMultiSelectField>()) return testing::choiceKeys(user->fieldValue.selectedChoices);
  // ADD_FAILURE records the failure and carries on, so a case that expects an empty selection
  // cannot pass on a field of the wrong kind.
  ADD_FAILURE() << "no multiple choice field";
  return {};
}

// Finds a part by its exact link name. The reference points into the field's own list of parts, so
// it must not outlive the field.
const SubField& partOf(const Field& field, std::string_view linkName) {
  for (const SubField& part : testing::fieldAs<CompositeFieldProtocol>(field).subFields) {
    if (subFieldProtocol(part).linkName == linkName) return part;
  }
  // An exception leaves the test body, so a missing part ends the whole run of cases, not just the
  // current one.
  throw std::runtime_error("no part " + std::string(linkName));
}

// The 24-hour flag and the display pattern are separate settings, so a case has to pass a pair
// that agrees, such as false with "hh:mm a".
Field timeField(bool is24Hour, std::string displayOption) {
  TimeField field(workFlowBase(FieldType::time, "Start"), DateTimeFormatProperties{"dd-MMM-yyyy", "UTC", is24Hour});
  field.timeDisplayOption = std::move(displayOption);
  return field;
}

// Same settings as timeField, but assigned after construction. The date pattern dd-MMM-yyyy is the
// form that the date-time case writes its text in.
Field dateTimeField(bool is24Hour, std::string displayOption) {
  DateTimeField field(workFlowBase(FieldType::dateTime, "Meeting"));
  field.dateTimeFormatProperties = DateTimeFormatProperties{"dd-MMM-yyyy", "UTC", is24Hour};
  field.timeDisplayOption = std::move(displayOption);
  return field;
}

Field formulaField(std::string text) {
  FormulaField field(workFlowBase(FieldType::formula, "Total"));
  field.fieldValue = TextFieldValue(std::move(text));
  return field;
}

// Builds a custom field on top of a single line. createCustomQuvaField takes no arguments, so the
// flag and the base type are set before the call.
Field customQuvaField() {
  QuvaField field(workFlowBase(FieldType::quva, "Summary"));
  field.isCustomQuvaField = true;
  field.baseFieldType = FieldType::singleLine;
  field.createCustomQuvaField();
  return field;
}

// Starts with one stored record and no selected one. The stored name differs from the names the
// cases pass in, which shows which of the two ends up selected.
Field crmField() {
  CRMField field(workFlowBase(FieldType::crm, "Account"));
  CRMFieldValue stored;
  stored.id = "42";
  stored.value = "Stored Corp";
  field.fieldValue = {stored};
  return field;
}

// Starts with file bytes, an old path and a title, so a case can show that a new source replaces
// the first two and leaves the title.
Field imageField() {
  ImageField field(workFlowBase(FieldType::image, "Photo"));
  field.titleFieldValue = TextFieldValue("kept title");
  field.imageFieldValue = ImageFieldValue(Data{1, 2}, std::nullopt, std::nullopt, std::string("old.png"), std::nullopt,
                                          std::nullopt, std::nullopt);
  return field;
}

// Starts with a model and an annotation, so that a set without models has something to remove. Its
// set id is 7, the same as in arSetWith.
Field arField() {
  ARField field(workFlowBase(FieldType::ar, "Scan"));
  field.arSetIds = {7};
  field.fieldValue.model = testing::workFlowARModel(1);
  field.fieldValue.annotation = {ARTag{}};
  return field;
}

ARSet arSetWith(std::vector<ARModel> models) {
  ARSet set;
  set.id = 7;
  set.models = std::move(models);
  return set;
}

std::string textOf(const TextFieldValue& value) { return value.value(); }

// Tries a time field first and treats anything else as a date-time field, so one check serves both
// kinds.
void expectTimeText(const Field& field, const std::string& text) {
  if (const auto* time = field.typeCast<TimeField>()) {
    EXPECT_EQ(time->fieldValue.value(), text);
  } else {
    EXPECT_EQ(testing::fieldAs<DateTimeField>(field).fieldValue.value(), text);
  }
}

// Builds the table afresh on each call. Apart from the kinds without a rule at the end, each case
// brings its own check, which gets the returned field and not the given one.
std::vector<SetValueCase> setValueCases() {
  std::vector<SetValueCase> cases;
  const auto add = [&](SetValueCase c) { cases.push_back(std::move(c)); };

  // Multiple choice.
  add({.label = "checkbox: the listed loaded choices, each once, in the list's order",
       .field = testing::workFlowCheckbox("Tags", {"A", "B", "C"}, {"A"}),
       .choices = workFlowChoices({"C", "Z", "A", "C"}),
       .expect = [](const Field& f) { EXPECT_EQ(selectedKeys(f), (std::vector<std::string>{"C", "A"})); }});
  // A is already selected and B is not, and the result is A, B. Listing a selected choice again
  // does not toggle it off.
  add({.label = "checkbox: a selected choice listed again stays selected",
       .field = testing::workFlowCheckbox("Tags", {"A", "B", "C"}, {"A"}),
       .choices = workFlowChoices({"A", "B"}),
       .expect = [](const Field& f) { EXPECT_EQ(selectedKeys(f), (std::vector<std::string>{"A", "B"})); }});
  // A list that matches nothing differs from an empty list, which clears the selection. The field
  // is still expected back as a copy, though its selection is the same.
  add({.label = "checkbox: none of the list is loaded, the selection stays",
       .field = testing::workFlowCheckbox("Tags", {"A", "B"}, {"A"}),
       .choices = workFlowChoices({"X", "Y"}),
       .expect = [](const Field& f) { EXPECT_EQ(selectedKeys(f), std::vector<std::string>{"A"}); }});
  // With nothing loaded, no key can match, so A is dropped instead of being added as a new choice.
  add({.label = "checkbox without loaded choices takes nothing",
       .field = testing::workFlowCheckbox("Tags", {}, {}),
       .choices = workFlowChoices({"A"}),
       .expect = [](const Field& f) { EXPECT_TRUE(selectedKeys(f).empty()); }});
  // For a lookup field neither the check against loaded choices nor the removal of repeats
  // applies: Z is not loaded, yet it is taken twice.
  add({.label = "lookup checkbox takes the list unchanged",
       .field = testing::workFlowCheckbox("Tags", {"A"}, {"A"}, true),
       .choices = workFlowChoices({"Z", "Z", "A"}),
       .expect = [](const Field& f) { EXPECT_EQ(selectedKeys(f), (std::vector<std::string>{"Z", "Z", "A"})); }});
  // The list is left out here, so the default empty one is passed, and both selected choices go.
  add({.label = "an empty list clears the selection",
       .field = testing::workFlowCheckbox("Tags", {"A", "B"}, {"A", "B"}),
       .expect = [](const Field& f) { EXPECT_TRUE(selectedKeys(f).empty()); }});

  // Single choice.
  add({.label = "drop-down: a loaded key selects with the given display text",
       .field = testing::workFlowDropdown("Status", {"A", "B"}, "B"),
       .choice = Choice::undecoded("A", "Alpha"),
       .expect = [](const Field& f) { EXPECT_EQ(testing::selectedChoiceOf(f), Choice::undecoded("A", "Alpha")); }});
  // The given Z is not among the loaded A and B, so B stays selected with its own display text and
  // Zed is ignored.
  add({.label = "drop-down: a key that is not loaded leaves the selection",
       .field = testing::workFlowDropdown("Status", {"A", "B"}, "B"),
       .choice = Choice::undecoded("Z", "Zed"),
       .expect = [](const Field& f) { EXPECT_EQ(testing::selectedChoiceOf(f), workFlowChoice("B")); }});
  // The result is no selection at all, not a choice made of two empty texts as the integration
  // field gets from the same input.
  add({.label = "drop-down: an empty key, no list and no text select nothing",
       .field = testing::workFlowDropdown("Status", {"A", "B"}, "B"),
       .expect = [](const Field& f) { EXPECT_EQ(testing::selectedChoiceOf(f), std::nullopt); }});
  // The HTML entity is decoded before use, so R&amp;D becomes R&D. That text serves as both key
  // and display text, and it joins the field's choices after A.
  add({.label = "lookup drop-down: the decoded text is selected and appended",
       .field = testing::workFlowDropdown("Status", {"A"}, std::nullopt, true),
       .text = "R&amp;D",
       .expect =
           [](const Field& f) {
             EXPECT_EQ(testing::selectedChoiceOf(f), Choice::undecoded("R&D", "R&D"));
             EXPECT_EQ(testing::choiceKeys(testing::fieldAs<DropdownField>(f).fieldValue.choices), (std::vector<std::string>{"A", "R&D"}));
           }});
  // The single choice has an empty key, so the list is consulted. B is loaded, but the display
  // text comes from the task: Beta.
  add({.label = "drop-down: an empty key takes the first listed choice",
       .field = testing::workFlowDropdown("Status", {"A", "B"}, std::nullopt),
       .choices = {Choice::undecoded("B", "Beta")},
       .expect = [](const Field& f) { EXPECT_EQ(testing::selectedChoiceOf(f), Choice::undecoded("B", "Beta")); }});
  // The text is not a loaded key, but this radio accepts other values, so it takes the place of B
  // as both key and display text.
  add({.label = "radio allowing other values replaces its selection with the text",
       .field = testing::workFlowRadio("Size", {"A", "B"}, "B", true),
       .text = "huge",
       .expect = [](const Field& f) { EXPECT_EQ(testing::selectedChoiceOf(f), Choice::undecoded("huge", "huge")); }});
  // Differs from the case above just in having no selection. The text takes the place of an
  // existing choice; it does not create one.
  add({.label = "radio allowing other values with nothing selected drops the text",
       .field = testing::workFlowRadio("Size", {"A", "B"}, std::nullopt, true),
       .text = "huge",
       .expect = [](const Field& f) { EXPECT_EQ(testing::selectedChoiceOf(f), std::nullopt); }});

  // Plain choices.
  add({.label = "integration: an empty choice is a selection of two empty texts",
       .field = Field(IntegrationField(workFlowBase(FieldType::integration, "Ticket"))),
       .expect = [](const Field& f) { EXPECT_EQ(testing::selectedChoiceOf(f), Choice::undecoded("", "")); }});
  // The field is built without choices, so a check against loaded ones would have refused u9.
  add({.label = "users single-select takes the choice unchecked",
       .field = Field(UserSingleSelectField(workFlowBase(FieldType::usersSingleSelect, "Owner"))),
       .choice = Choice::undecoded("u9", "Uma"),
       .expect = [](const Field& f) { EXPECT_EQ(testing::selectedChoiceOf(f), Choice::undecoded("u9", "Uma")); }});
  // Repeats are kept, unlike in a checkbox that is not a lookup, where C listed twice is selected
  // once.
  add({.label = "users multi-select takes the list unchanged",
       .field = Field(UserMultiSelectField(workFlowBase(FieldType::usersMultiSelect, "Team"))),
       .choices = workFlowChoices({"u1", "u1"}),
       .expect = [](const Field& f) { EXPECT_EQ(selectedKeys(f), (std::vector<std::string>{"u1", "u1"})); }});

  // CRM.
  add({.label = "CRM: a known id selects the stored record",
       .field = crmField(),
       .choice = Choice::undecoded("42", "Other name"),
       .expect =
           [](const Field& f) {
             // ASSERT_TRUE guards the dereference below. On failure it returns from this lambda
             // alone, so the loop goes on to the next case.
             ASSERT_TRUE(testing::fieldAs<CRMField>(f).selectedValue);
             EXPECT_EQ(testing::fieldAs<CRMField>(f).selectedValue->value, "Stored Corp");
           }});
  // The new record is selected but not added to the stored ones: fieldValue still has its single
  // entry.
  add({.label = "CRM: an unknown id makes a record of the choice",
       .field = crmField(),
       .choice = Choice::undecoded("43", "New Corp"),
       .expect =
           [](const Field& f) {
             ASSERT_TRUE(testing::fieldAs<CRMField>(f).selectedValue);
             EXPECT_EQ(testing::fieldAs<CRMField>(f).selectedValue->id, "43");
             EXPECT_EQ(testing::fieldAs<CRMField>(f).selectedValue->value, "New Corp");
             EXPECT_EQ(testing::fieldAs<CRMField>(f).fieldValue.size(), 1U);
           }});
  // Id 42 is stored, but the empty display text decides first, so the match by id does not select
  // the record.
  add({.label = "CRM: an empty display text selects nothing",
       .field = crmField(),
       .choice = Choice::undecoded("42", ""),
       .expect = [](const Field& f) { EXPECT_FALSE(testing::fieldAs<CRMField>(f).selectedValue); }});

  // Composite fields.
  add({.label = "address country part found by display text ignoring case",
       .field = testing::workFlowAddress("Address"),
       .text = "france",
       .subField = "country",
       .expect =
           [](const Field& f) {
             // The part gets the loaded choice, with its key FR and its own capitals, not the text
             // "france" from the task.
             EXPECT_EQ(std::get<SingleSelectChoiceSubField>(partOf(f, "country")).fieldValue.selectedChoice,
                       Choice::undecoded("FR", "France"));
           }});
  // Unlike the country part, the text is not looked up and keeps its case; it becomes both key and
  // display text.
  add({.label = "name prefix part takes the text itself",
       .field = testing::workFlowName("Name"),
       .text = "mr.",
       .subField = "prefix",
       .expect =
           [](const Field& f) {
             EXPECT_EQ(std::get<SingleSelectChoiceSubField>(partOf(f, "prefix")).fieldValue.selectedChoice,
                       Choice::undecoded("mr.", "mr."));
           }});
  add({.label = "name text part",
       .field = testing::workFlowName("Name", "Ann"),
       .text = "Bea",
       .subField = "first_name",
       .expect =
           [](const Field& f) {
             // std::get throws if the part holds another alternative, so this also checks that
             // first_name is a text part.
             const auto& part = std::get<TextSubField>(partOf(f, "first_name"));
             EXPECT_EQ(part.fieldValue.value(), "Bea");
             EXPECT_EQ(part.fieldValue.previousValue(), "Ann");
           }});
  // Link names are compared exactly, while the country's display text is matched ignoring case.
  // With no such part, the field comes back sharing its storage.
  add({.label = "a part name differing in case names no part",
       .field = testing::workFlowName("Name", "Ann"),
       .text = "Bea",
       .subField = "First_name",
       .expect = [](const Field& f) { EXPECT_EQ(std::get<TextSubField>(partOf(f, "first_name")).fieldValue.value(), "Ann"); },
       .leftAsGiven = true});
  add({.label = "name field without a part name is left alone",
       .field = testing::workFlowName("Name", "Ann"),
       .text = "Bea",
       .expect = [](const Field& f) { EXPECT_EQ(std::get<TextSubField>(partOf(f, "first_name")).fieldValue.value(), "Ann"); },
       .leftAsGiven = true});
  // Latitude is a member of the address field itself, not an entry in subFields, and the text is
  // parsed to a number. 12.5 is exact in binary, so plain equality is enough.
  add({.label = "address latitude, which is no part",
       .field = testing::workFlowAddress("Address"),
       .text = "12.5",
       .subField = "latitude",
       .expect = [](const Field& f) { EXPECT_EQ(testing::fieldAs<AddressField>(f).latitude, 12.5); }});

  // Phone, URL, image, media, AR.
  add({.label = "phone with a calling code",
       .field = Field(PhoneNumberField(workFlowBase(FieldType::phoneNumber, "Phone"))),
       .text = "+919876543210",
       .expect =
           [](const Field& f) {
             // +919876543210 is split in two: +91 goes to the country and the remaining ten digits
             // to the number.
             EXPECT_EQ(testing::fieldAs<PhoneNumberField>(f).numberFieldValue.value(), "9876543210");
             ASSERT_TRUE(testing::fieldAs<PhoneNumberField>(f).countryFieldValue.selectedChoice);
             EXPECT_EQ(testing::fieldAs<PhoneNumberField>(f).countryFieldValue.selectedChoice->value, "+91");
           }});
  // Without a leading plus the whole text is the number, and the country stays unset as it was.
  add({.label = "phone without a calling code keeps the country",
       .field = Field(PhoneNumberField(workFlowBase(FieldType::phoneNumber, "Phone"))),
       .text = "98765",
       .expect =
           [](const Field& f) {
             EXPECT_EQ(testing::fieldAs<PhoneNumberField>(f).numberFieldValue.value(), "98765");
             EXPECT_FALSE(testing::fieldAs<PhoneNumberField>(f).countryFieldValue.selectedChoice);
           }});
  add({.label = "URL anchor",
       .field = Field(UrlField(workFlowBase(FieldType::url, "Site"))),
       .text = "<a href='https://h.example' title='T'>",
       .expect =
           [](const Field& f) {
             // The href and the title attribute go to separate values. The tag has no text after
             // it, so the link name is empty.
             EXPECT_EQ(textOf(testing::fieldAs<UrlField>(f).urlFieldValue), "https://h.example");
             EXPECT_EQ(textOf(testing::fieldAs<UrlField>(f).titleFieldValue), "T");
             EXPECT_EQ(textOf(testing::fieldAs<UrlField>(f).linkNameFieldValue), "");
             // The previous value is the whole tag as given, so the raw input can still be read
             // after the address was taken out of it.
             EXPECT_EQ(testing::fieldAs<UrlField>(f).urlFieldValue.previousValue(), "<a href='https://h.example' title='T'>");
           }});
  add({.label = "URL plain text",
       .field = Field(UrlField(workFlowBase(FieldType::url, "Site"))),
       .text = "https://h.example",
       .expect = [](const Field& f) { EXPECT_EQ(textOf(testing::fieldAs<UrlField>(f).urlFieldValue), "https://h.example"); }});
  // Just the img tag is swapped for its source; the surrounding p tags remain. The old file bytes
  // are dropped, and the URL value gets the same text as the path.
  add({.label = "image tags become their sources",
       .field = imageField(),
       .text = R"(<p><img src="a.png"></p>)",
       .expect =
           [](const Field& f) {
             const auto& image = testing::fieldAs<ImageField>(f);
             EXPECT_EQ(image.imageFieldValue.sourcePath(), "<p>a.png</p>");
             EXPECT_FALSE(image.imageFieldValue.fileData);
             EXPECT_EQ(textOf(image.urlFieldValue), "<p>a.png</p>");
             EXPECT_EQ(textOf(image.titleFieldValue), "kept title");
           }});
  // Single and double quotes both work, the closing img tag disappears, and the two sources are
  // joined with nothing between them.
  add({.label = "two image tags",
       .field = imageField(),
       .text = R"(<img src='a.png'><img src="b.png"></img>)",
       .expect = [](const Field& f) { EXPECT_EQ(testing::fieldAs<ImageField>(f).imageFieldValue.sourcePath(), "a.pngb.png"); }});
  // An empty text gives a missing path, not a path that is an empty string.
  add({.label = "audio with an empty text has no path",
       .field = Field(AudioField(workFlowBase(FieldType::audio, "Voice"))),
       .expect = [](const Field& f) { EXPECT_FALSE(testing::fieldAs<AudioField>(f).fieldValue.sourcePath()); }});
  add({.label = "file upload takes the text as its path",
       .field = Field(FileUploadField(workFlowBase(FieldType::fileUpload, "Doc"))),
       .text = "/files/a.pdf",
       .expect = [](const Field& f) { EXPECT_EQ(testing::fieldAs<FileUploadField>(f).fieldValue.sourcePath(), "/files/a.pdf"); }});
  // An empty set removes both the old model and its annotation but leaves the field's list of set
  // ids as it was.
  add({.label = "AR set without models",
       .field = arField(),
       .arSet = arSetWith({}),
       .expect =
           [](const Field& f) {
             EXPECT_FALSE(testing::fieldAs<ARField>(f).fieldValue.model);
             EXPECT_TRUE(testing::fieldAs<ARField>(f).fieldValue.annotation.empty());
             EXPECT_EQ(testing::fieldAs<ARField>(f).arSetIds, std::vector<std::int64_t>{7});
           }});
  // With models 5 and 6 in the set, 5 replaces the field's model 1 and 6 is not used.
  add({.label = "AR set: its first model",
       .field = arField(),
       .arSet = arSetWith({testing::workFlowARModel(5), testing::workFlowARModel(6)}),
       .expect = [](const Field& f) { EXPECT_EQ(testing::fieldAs<ARField>(f).fieldValue.model, testing::workFlowARModel(5)); }});

  // Kinds by type code.
  for (const auto& [text, on] : std::vector<std::pair<std::string, bool>>{{"TRUE", true}, {"true", true}, {"yes", false}, {"1", false}}) {
    // The word true in either case switches the box on; "yes" and "1" switch it off. The check
    // captures its own copy of the flag because it runs after this loop has ended.
    add({.label = "decision box " + text,
         .field = Field(DecisionBox(workFlowBase(FieldType::decisionBox, "Done"))),
         .text = text,
         .expect = [on = on](const Field& f) { EXPECT_EQ(testing::fieldAs<DecisionBox>(f).fieldValue.value, on); }});
  }
  // The previous value of 12 shows that the assignment took place even though the text was equal.
  // A caller that goes by taskHasEffect alone still gets a changed copy.
  add({.label = "formula already holding the text has no effect but is assigned",
       .field = formulaField("12"),
       .text = "12",
       .expect =
           [](const Field& f) {
             EXPECT_EQ(testing::fieldAs<FormulaField>(f).fieldValue.value(), "12");
             EXPECT_EQ(testing::fieldAs<FormulaField>(f).fieldValue.previousValue(), "12");
           },
       .hasEffect = false});
  add({.label = "formula with a new text",
       .field = formulaField("12"),
       .text = "13",
       .expect = [](const Field& f) { EXPECT_EQ(testing::fieldAs<FormulaField>(f).fieldValue.value(), "13"); }});
  // The empty text is replaced by the placeholder -NA- in the custom value, and the field ends up
  // disabled.
  add({.label = "custom AI field with an empty text",
       .field = customQuvaField(),
       .expect =
           [](const Field& f) {
             const auto& quva = testing::fieldAs<QuvaField>(f);
             ASSERT_TRUE(quva.getCustomQuvaFieldValue());
             EXPECT_EQ(quva.getCustomQuvaFieldValue()->value(), "-NA-");
             EXPECT_TRUE(quva.isDisabled());
           }});
  // Without the custom flag the text goes to the field's own value, not to a custom one.
  add({.label = "plain AI field",
       .field = Field(QuvaField(workFlowBase(FieldType::quva, "Summary"))),
       .text = "done",
       .expect = [](const Field& f) { EXPECT_EQ(testing::fieldAs<QuvaField>(f).fieldValue.value(), "done"); }});
  add({.label = "notes take the text as HTML",
       .field = Field(NotesField(workFlowBase(FieldType::notes, "Info"))),
       .text = "<b>x</b>",
       .expect = [](const Field& f) { EXPECT_EQ(testing::fieldAs<NotesField>(f).htmlText, "<b>x</b>"); }});
  add({.label = "single line",
       .field = testing::workFlowText("Title", "old"),
       .text = "new",
       .expect =
           [](const Field& f) {
             EXPECT_EQ(testing::fieldAs<SingleLineField>(f).fieldValue.value(), "new");
             EXPECT_EQ(testing::fieldAs<SingleLineField>(f).fieldValue.previousValue(), "old");
           }});
  // Four ways to write the same time, with and without seconds, on a 24-hour or a 12-hour clock.
  // Each must come out in the field's pattern, so 14:30:15 loses its seconds and becomes 02:30 PM.
  for (const std::string text : {"14:30:15", "14:30", "02:30:15 PM", "02:30 PM"}) {
    add({.label = "time " + text,
         .field = timeField(false, "hh:mm a"),
         .text = text,
         .expect = [](const Field& f) { expectTimeText(f, "02:30 PM"); }});
  }
  // A text that cannot be read as a time is stored as it is, neither refused nor cleared.
  add({.label = "time matching no form is kept",
       .field = timeField(true, "HH:mm"),
       .text = "half past two",
       .expect = [](const Field& f) { expectTimeText(f, "half past two"); }});
  // The input has no seconds, so they are filled in as 00 once 02:30 PM is turned into 14:30.
  add({.label = "time shown with seconds in 24 hours",
       .field = timeField(true, "HH:mm:SS"),
       .text = "02:30 PM",
       .expect = [](const Field& f) { expectTimeText(f, "14:30:00"); }});
  // The date part passes through and the time part is rewritten to the field's pattern, here from
  // 02:30 PM to 14:30.
  add({.label = "date-time",
       .field = dateTimeField(true, "HH:mm"),
       .text = "05-Mar-2024 02:30 PM",
       .expect = [](const Field& f) { expectTimeText(f, "05-Mar-2024 14:30"); }});

  // Kinds without a rule.
  add({.label = "signature", .field = Field(SignatureField(workFlowBase(FieldType::signature, "Sign"))), .text = "x"});
  // No check is given, so the loop expects the same storage back, together with the default
  // taskHasEffect of true.
  add({.label = "auto-number", .field = Field(AutoNumberField(workFlowBase(FieldType::autoNumber, "No"))), .text = "x"});
  add({.label = "subform", .field = Field(testing::workFlowItems()), .text = "x"});
  // The struct and the type code disagree. A rule for either would change the field, as "true"
  // fits both a decision box and a text, but the field comes back as given.
  add({.label = "single line struct under a decision box code",
       .field = Field(SingleLineField(workFlowBase(FieldType::decisionBox, "Odd"))),
       .text = "true"});
  return cases;
}

// SCOPED_TRACE adds the label to failures, since all cases run through the same lines.
TEST(FormWorkFlowSetValue, EveryKindTakesItsValue) {
  for (const SetValueCase& c : setValueCases()) {
    SCOPED_TRACE(c.label);
    // This copy shares its storage with the case's field, which is what the storage checks below
    // rely on.
    const Field given = c.field;
    const FieldSetValueAdapter result =
        FormWorkFlowController::setValue(given, c.choices, c.choice, c.text, c.subField, c.arSet);
    EXPECT_EQ(result.taskHasEffect, c.hasEffect);
    EXPECT_EQ(result.taskField.kind(), c.field.kind());
    EXPECT_EQ(result.taskField->linkName(), c.field->linkName());
    // Calling an empty std::function throws, so cases without a check are skipped here and judged
    // by the storage comparison instead.
    if (c.expect) c.expect(result.taskField);
    // The caller's field is a value: only the returned copy changes, and a field left alone
    // (every kind without a rule) is not even copied.
    EXPECT_TRUE(c.field.sharesStorageWith(given));
    // A case with a check must come back as a separate copy unless it is marked leftAsGiven, even
    // when its selection turns out the same.
    EXPECT_EQ(result.taskField.sharesStorageWith(given), c.leftAsGiven || !c.expect);
  }
}

// Covers two separate answers: whether a field of this kind is emptied at all, and whether the
// caller should block on user input because nothing had been selected.
TEST(FormWorkFlowClearChoices, EmptiesChoiceFieldsAndTellsWhetherAnythingWasSelected) {
  struct ClearCase {
    std::string label;
    std::optional<Field> field;
    // True for a choice field that gets emptied, even if it had no selection to begin with.
    bool cleared;
    // True for the two emptied fields with nothing selected. A field that is not emptied gives
    // false.
    bool block;
  };
  Field emptySelection = testing::workFlowDropdown("Status", {"A", "B"});
  // A present choice with empty texts still counts as a selection, so this field is cleared
  // without a block.
  emptySelection.edit<DropdownField>()->fieldValue.selectedChoice = Choice::undecoded("", "");
  Field userSingle = Field(UserSingleSelectField(workFlowBase(FieldType::usersSingleSelect, "Owner")));
  // Given both a choice and a selection, so the field has something to lose if it were cleared by
  // mistake.
  userSingle.edit<UserSingleSelectField>()->fieldValue = SingleSelectChoiceFieldValue(workFlowChoices({"u1"}), workFlowChoice("u1"));
  const std::vector<ClearCase> cases{
      {"drop-down with a selection", testing::workFlowDropdown("Status", {"A", "B"}, "A"), true, false},
      {"drop-down without a selection", testing::workFlowDropdown("Status", {"A", "B"}), true, true},
      {"an empty choice counts as selected", emptySelection, true, false},
      {"radio", testing::workFlowRadio("Size", {"A"}, "A", false), true, false},
      {"checkbox with two selected", testing::workFlowCheckbox("Tags", {"A", "B"}, {"A", "B"}), true, false},
      {"checkbox with none selected", testing::workFlowCheckbox("Tags", {"A", "B"}, {}), true, true},
      {"text field", testing::workFlowText("Title", "x"), false, false},
      {"users single-select stays", userSingle, false, false},
      {"no field", std::nullopt, false, false},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The case is const, so the marks below are set on a copy.
    std::optional<Field> given = c.field;
    if (given) {
      if (auto* single = given->edit<SingleSelectChoiceFieldProtocol>()) {
        // These marks show what clearing touches: the modified choice M has to go, while the
        // previous value P and the false allChoicesLoaded have to survive.
        single->fieldValue.allChoicesLoaded = false;
        single->fieldValue.previousValue = workFlowChoice("P");
        single->fieldValue.modifiedChoices = workFlowChoices({"M"});
      } else if (auto* multi = given->edit<MultiSelectChoiceFieldProtocol>()) {
        multi->fieldValue.allChoicesLoaded = false;
        multi->fieldValue.previousValue = workFlowChoices({"P"});
        multi->fieldValue.modifiedChoices = workFlowChoices({"M"});
      }
    }
    const ClearChoicesResult result = FormWorkFlowController::clearChoices(given);
    EXPECT_EQ(result.shouldBlockOnUserInput, c.block);
    // Stops the test on a mismatch, because the lines below dereference the result whenever a
    // field was given.
    ASSERT_EQ(result.field.has_value(), given.has_value());
    if (!given) continue;
    if (!c.cleared) {
      // Compared with the copy that was passed in, not with the case's field, since the marks may
      // have been set on that copy.
      EXPECT_TRUE(result.field->sharesStorageWith(*given));
      continue;
    }
    if (const auto* single = result.field->typeCast<SingleSelectChoiceFieldProtocol>()) {
      EXPECT_TRUE(single->fieldValue.choices.empty());
      EXPECT_FALSE(single->fieldValue.selectedChoice);
      // Tells a list that was emptied on purpose from one that just has no choices.
      EXPECT_TRUE(single->fieldValue.existingChoicesCleared);
      EXPECT_TRUE(single->fieldValue.modifiedChoices.empty());
      // Clearing leaves this flag as it was set above; it does not mark the emptied list as fully
      // loaded.
      EXPECT_FALSE(single->fieldValue.allChoicesLoaded);
      // The previous value is still P, so clearing neither wipes it nor moves the old selection
      // into it.
      EXPECT_EQ(single->fieldValue.previousValue, workFlowChoice("P"));
    } else {
      // An emptied field that is not single choice has to be multiple choice, and it must follow
      // the same pattern of wiped and kept members.
      const auto& multi = testing::fieldAs<MultiSelectChoiceFieldProtocol>(*result.field);
      EXPECT_TRUE(multi.fieldValue.choices.empty());
      EXPECT_TRUE(multi.fieldValue.selectedChoices.empty());
      EXPECT_TRUE(multi.fieldValue.existingChoicesCleared);
      EXPECT_TRUE(multi.fieldValue.modifiedChoices.empty());
      EXPECT_FALSE(multi.fieldValue.allChoicesLoaded);
      EXPECT_EQ(multi.fieldValue.previousValue, workFlowChoices({"P"}));
    }
  }
}

}  // namespace
}  // namespace omcore
