/*
 * Checks how a form's fields turn into draft content, from single state flags up to the whole form
 * and its subforms. Small helpers build a field with a chosen value and state, and the tests hand
 * it to the static functions of `DraftParamBuilder` and compare the result with literal JSON. The
 * larger tests run tables of cases, in which an empty optional stands for "nothing is written".
 * Many values travel as JSON text inside a JSON string; where the expected entry holds such a text
 * it must match character by character, key order included. The last tests cover subforms, whose
 * cells follow rules of their own.
 */
#include "omcore/form/request/DraftParamBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SectionField.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/form/request/ParameterBuilder.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/FieldFillFixture.h"
#include "testing/RuleFixture.h"

namespace omcore {
namespace {

using testing::filledWith;
using testing::made;
using testing::picked;
using testing::pickedMany;
using testing::itemsCell;
using testing::ruleFixtureBase;
using testing::subFormRow;
using testing::ruleFixtureChoicePart;
using testing::ruleFixtureTextPart;
using Cells = std::unordered_map<FieldAccessPath, FieldValue>;

// Takes the field by value, so the caller's field keeps its state and can be reused for several
// variants. All three settings are overwritten together: passing an empty `error` clears an
// earlier error text.
Field withState(Field field, bool hidden, bool disabled, std::string error) {
  field.editFieldBase().isHidden = hidden;
  field.editFieldBase().isDisabled = disabled;
  field.editFieldBase().errorMessage = std::move(error);
  return field;
}

// The field gets the fixture's default link name, which the form-level test below expects to be
// "f". Two of these in one form therefore compete for the same draft key.
Field text(std::string value) {
  return filledWith(made<SingleLineField>(FieldType::singleLine), InputValues::textFieldValue(std::move(value)));
}

// Exposes the three inputs that decide an image's entry: local data, path and descriptor. The
// remaining parts of the value stay unset, so a difference between two image cases comes from
// these three alone.
Field imageWith(std::optional<Data> data, std::optional<std::string> path, std::optional<FileNimbraValue> nimbra) {
  ImageFieldValue value(std::move(data), std::nullopt, std::nullopt, std::move(path), std::nullopt, std::nullopt,
                        std::move(nimbra));
  return filledWith(made<ImageField>(FieldType::image), InputValues::imageFieldValue(std::move(value)));
}

// Sets two members and leaves the others unset. Unset members are not written, so the expected
// text is exactly {"docName":"d.png","docKey":"k1"}.
FileNimbraValue descriptor() {
  FileNimbraValue nimbra;
  nimbra.docName = "d.png";
  nimbra.docKey = "k1";
  return nimbra;
}

// The module type picks the shape of the text: `users` gives "id" and "value" plus the details
// found in the record's pairs, while `leads` gives "id" and "text".
Field crm(ModuleType module, std::optional<CRMFieldValue> record) {
  CRMField field(ruleFixtureBase(FieldType::crm, "f"));
  field.moduleType = module;
  field.selectedValue = std::move(record);
  return Field(std::move(field));
}

// The id "7" and the value "Ann" are fixed, so cases differ in `pairs` alone. The pairs matter for
// the users module, whose text draws the name and e-mail from them.
CRMFieldValue crmRecord(std::vector<Choice> pairs) {
  CRMFieldValue record;
  record.id = "7";
  record.value = "Ann";
  record.keyValuePairs = std::move(pairs);
  return record;
}

// Fills every member that the AR expectations name. The id is the integer 12, so the tests can
// tell where it is written as the text "12" and where as the number 12. The marker path shows up
// in the modified sets but not in the selected model.
ARModel chair() {
  ARModel model;
  model.id = 12;
  model.name = "Chair";
  model.modelPath = "/m/chair.glb";
  model.thumbnailFilePath = "/m/chair.png";
  model.markerFilePaths = {"/m/marker.png"};
  model.modelFileURL = "https://cdn.test/chair.glb";
  return model;
}

// A flag that is off leaves no key behind, so a plain field gives an empty object. "is_hidden" is
// the exception: with the second argument true it is written even when false.
TEST(DraftCommonKeys, OnlyTheStatesThatApply) {
  const Field plain = text("x");
  EXPECT_EQ(DraftParamBuilder::getCommonDictFor(plain, false), JSON::object());
  EXPECT_EQ(DraftParamBuilder::getCommonDictFor(plain, true), JSON::parse(R"({"is_hidden":false})"));
  // A single space counts as a non-empty error text and is kept as it stands; nothing is trimmed.
  EXPECT_EQ(DraftParamBuilder::getCommonDictFor(withState(plain, false, false, " "), false),
            JSON::parse(R"({"error_msg":" "})"));
  EXPECT_EQ(DraftParamBuilder::getCommonDictFor(withState(plain, true, true, "Bad"), false),
            JSON::parse(R"({"error_msg":"Bad","is_disabled":true,"is_hidden":true})"));
}

TEST(DraftChoiceChanges, ClearedAndModifiedChoicesOfChoiceValuesOnly) {
  SingleSelectChoiceFieldValue cleared = picked(std::nullopt);
  cleared.existingChoicesCleared = true;
  EXPECT_EQ(DraftParamBuilder::getChoiceFieldData(InputValues::singleSelectChoiceFieldValue(cleared)),
            JSON::parse(R"({"clear_existing_choices":true})"));
  MultiSelectChoiceFieldValue modified = pickedMany({});
  // Both choices share the id "a" and both must come out, in order: the list is copied entry by
  // entry and not merged by id.
  modified.modifiedChoices = {Choice("a", "A"), Choice("a", "A2")};
  EXPECT_EQ(DraftParamBuilder::getChoiceFieldData(InputValues::multiSelectChoiceFieldValue(modified)),
            JSON::parse(R"({"modified_choices":[{"id":"a","text":"A"},{"id":"a","text":"A2"}]})"));
  EXPECT_EQ(DraftParamBuilder::getChoiceFieldData(InputValues::textFieldValue("a")), JSON::object());
}

// One table row per kind and edge case. `field` is a function, so each field is built when its row
// runs and rows share no state.
TEST(DraftFieldEntries, EachKindWritesItsEntry) {
  struct Case {
    const char* name;
    std::function<Field()> field;
    /// The entry; nothing when the field is left out of the draft.
    std::optional<const char*> entry;
  };
  // Worth noting among the rows: when the value gives nothing, as for the hidden field of type
  // `decisionBox` that holds no value, the entry is "{}" and even its error text and hidden flag
  // are dropped. An automatic number goes further and has no entry at all.
  const std::vector<Case> cases = {
      {"a visible text", [] { return text("Pump"); }, R"({"field_value":"Pump"})"},
      {"a hidden text with an error",
       [] { return withState(text("Pump"), true, false, "Bad"); },
       R"({"error_msg":"Bad","is_hidden":true,"field_value":"Pump"})"},
      {"a disabled text", [] { return withState(text(""), false, true, ""); },
       R"({"is_disabled":true,"field_value":""})"},
      {"a hidden field whose value gives nothing",
       [] { return withState(made<SingleLineField>(FieldType::decisionBox), true, false, "Bad"); }, "{}"},
      {"a decision box",
       [] { return filledWith(made<DecisionBox>(FieldType::decisionBox), InputValues::decisionFieldValue(true)); },
       R"({"field_value":"true"})"},
      {"an automatic number", [] { return made<AutoNumberField>(FieldType::autoNumber); }, std::nullopt},
      {"a signature with a file",
       [] {
         // The path is set on purpose: even a signature that has a file gets an entry without
         // "field_value".
         return filledWith(made<SignatureField>(FieldType::signature),
                           InputValues::mediaFieldValue(MediaFieldValue(std::nullopt, "/s/sign.png")));
       },
       "{}"},
      {"a single choice without a selection",
       [] {
         // An empty single choice gives the empty text, whereas the empty multiple choice in the
         // next case gives the two-character text "[]".
         return filledWith(made<DropdownField>(FieldType::dropdown),
                           InputValues::singleSelectChoiceFieldValue(picked(std::nullopt)));
       },
       R"({"field_value":""})"},
      {"a multiple choice without a selection",
       [] {
         return filledWith(made<CheckboxField>(FieldType::checkbox),
                           InputValues::multiSelectChoiceFieldValue(pickedMany({})));
       },
       R"({"field_value":"[]"})"},
      {"a multiple choice with cleared and modified choices",
       [] {
         // The selection and the changed choices are written differently. The selection becomes
         // the text ["k1","k2"], keys only, while "modified_choices" is a real JSON array of id
         // and text pairs.
         MultiSelectChoiceFieldValue value = pickedMany({Choice("k1", "One"), Choice("k2", "Two")});
         value.existingChoicesCleared = true;
         value.modifiedChoices = {Choice("k1", "One"), Choice("k2", "Two")};
         return filledWith(made<MultiselectField>(FieldType::multiselect),
                           InputValues::multiSelectChoiceFieldValue(value));
       },
       R"({"clear_existing_choices":true,"modified_choices":[{"id":"k1","text":"One"},{"id":"k2","text":"Two"}],)"
       R"("field_value":"[\"k1\",\"k2\"]"})"},
      {"a URL",
       [] {
         // The three arguments land in order under "field_value", "title" and "link_name", side by
         // side in the entry instead of nested in one text.
         return filledWith(made<UrlField>(FieldType::url),
                           InputValues::urlFieldValue("https://a.test", "Site", "home"));
       },
       R"({"field_value":"https://a.test","title":"Site","link_name":"home"})"},
      {"a phone with a country and no number",
       [] {
         // The country code by itself does not count as a value: "+91" with an empty number gives
         // "", not "+91".
         return filledWith(made<PhoneNumberField>(FieldType::phoneNumber),
                           InputValues::phoneNumberFieldValue("+91", ""));
       },
       R"({"field_value":""})"},
      {"a name",
       [] {
         // The parts are written in the order of `subFields`. A choice part contributes its
         // display text, so "mr" / "Mr." gives "Mr.", and a part without a selection still
         // appears, as "".
         NameField name(ruleFixtureBase(FieldType::name, "f"));
         name.subFields = {ruleFixtureChoicePart("prefix", Choice("mr", "Mr.")), ruleFixtureTextPart("first", "Ann"),
                           ruleFixtureChoicePart("suffix")};
         return Field(std::move(name));
       },
       R"({"field_value":"{\"prefix\":\"Mr.\",\"first\":\"Ann\",\"suffix\":\"\"}"})"},
      {"an address with a whole latitude and no longitude",
       [] {
         // As soon as one coordinate is set both keys are written. The whole number 77 becomes the
         // text "77.0", and the missing longitude becomes "".
         AddressField address(ruleFixtureBase(FieldType::address, "f"));
         address.subFields = {ruleFixtureTextPart("line1", "1 Main St")};
         address.latitude = 77;
         return Field(std::move(address));
       },
       R"({"field_value":"{\"line1\":\"1 Main St\",\"latitude\":\"77.0\",\"longitude\":\"\"}"})"},
      {"a bare integration field", [] { return made<IntegrationField>(FieldType::integration); },
       R"({"field_value":"{}"})"},
      {"an integration field with a record",
       [] {
         // The record is written twice: "id" and "text" sit directly in the entry, and the same
         // object, with the hidden flag already in it, is repeated as text under "field_value".
         // The flag is set here to show that it reaches both places.
         IntegrationField integration(ruleFixtureBase(FieldType::integration, "f"));
         integration.fieldValue.selectedChoice = Choice("T-1", "Ticket one");
         return withState(Field(std::move(integration)), true, false, "");
       },
       R"({"is_hidden":true,"id":"T-1","text":"Ticket one",)"
       R"("field_value":"{\"is_hidden\":true,\"id\":\"T-1\",\"text\":\"Ticket one\"}"})"},
      {"a CRM field without a record", [] { return crm(ModuleType::leads, std::nullopt); },
       R"({"field_value":""})"},
      {"a CRM record", [] { return crm(ModuleType::leads, crmRecord({})); },
       R"({"field_value":"{\"id\":\"7\",\"text\":\"Ann\"}"})"},
      {"a CRM user",
       [] {
         // The pair keyed "full_name" becomes "UserName" and the one keyed "email" becomes
         // "EmailID"; the "phone" pair is dropped. In the next case both pairs are missing, and
         // their keys are left out instead of being written empty.
         return crm(ModuleType::users, crmRecord({Choice("full_name", "Ann Lee"), Choice("email", "a@b.test"),
                                                  Choice("phone", "1")}));
       },
       R"({"field_value":"{\"UserName\":\"Ann Lee\",\"EmailID\":\"a@b.test\",\"id\":\"7\",\"value\":\"Ann\"}"})"},
      {"a CRM user without name or e-mail", [] { return crm(ModuleType::users, crmRecord({})); },
       R"({"field_value":"{\"id\":\"7\",\"value\":\"Ann\"}"})"},
      {"one user",
       [] {
         return filledWith(made<UserSingleSelectField>(FieldType::usersSingleSelect),
                           InputValues::singleSelectChoiceFieldValue(picked(Choice("k2", "Two"))));
       },
       R"({"field_value":"k2"})"},
      {"two users",
       [] {
         // The keys are chosen out of order so that the expected ["k2","k1"] proves the selection
         // order is kept and not sorted.
         return filledWith(made<UserMultiSelectField>(FieldType::usersMultiSelect),
                           InputValues::multiSelectChoiceFieldValue(
                               pickedMany({Choice("k2", "Two"), Choice("k1", "One")})));
       },
       R"({"field_value":"[\"k2\",\"k1\"]"})"},
      {"no user", [] { return made<UserMultiSelectField>(FieldType::usersMultiSelect); }, R"({"field_value":""})"},
      {"an image with local data", [] { return imageWith(Data{1, 2}, "x/y/p.png", std::nullopt); },
       R"({"image_type":"2","field_value":"p.png"})"},
      {"an image with neither path nor descriptor", [] { return imageWith(Data{1}, std::nullopt, std::nullopt); },
       R"({"image_type":"2","field_value":""})"},
      {"an image with a path only", [] { return imageWith(std::nullopt, "x/y/p.png", std::nullopt); },
       R"({"image_type":"1","field_value":"x/y/p.png"})"},
      {"a shared image",
       [] {
         // With a shared path like this one the file name wins over the descriptor. The case after
         // it has a descriptor and an ordinary path, and there the descriptor's JSON text is
         // written without an "image_type".
         return imageWith(std::nullopt, "/sharedBy/appLinkName/viewLinkName/fieldName/image/s.png", descriptor());
       },
       R"({"image_type":"2","field_value":"s.png"})"},
      {"an image with a path and a descriptor", [] { return imageWith(std::nullopt, "/files/d.png", descriptor()); },
       R"({"field_value":"{\"docName\":\"d.png\",\"docKey\":\"k1\"}"})"},
      {"an image with a descriptor only",
       [] {
         // Without a path the descriptor stays a JSON object instead of becoming text. The values
         // 0 and false check that a member is written because it is set, not because it is
         // non-zero.
         FileNimbraValue nimbra;
         nimbra.fileSize = 0;
         nimbra.isImageField = false;
         return imageWith(std::nullopt, std::nullopt, nimbra);
       },
       R"({"field_value":{"fileSize":0,"isImageField":false}})"},
      {"a video without a path", [] { return made<VideoField>(FieldType::video); }, R"({"field_value":""})"},
      {"a file upload keeps its whole path",
       [] {
         // The directory part must survive: "/up/report.pdf" is not cut down to "report.pdf",
         // although an image with local data is reduced to its file name.
         return filledWith(made<FileUploadField>(FieldType::fileUpload),
                           InputValues::mediaFieldValue(MediaFieldValue(std::nullopt, "/up/report.pdf")));
       },
       R"({"field_value":"/up/report.pdf"})"},
      {"an AR field without a model", [] { return made<ARField>(FieldType::ar); }, R"({"field_value":""})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto entry = DraftParamBuilder::getJsonForField(c.field());
    // Must come before the dereference below. A mismatch ends the whole test, so the rows after it
    // do not run.
    ASSERT_EQ(entry.has_value(), c.entry.has_value());
    if (entry) {
      EXPECT_EQ(*entry, JSON::parse(*c.entry));
    }
  }
}

// The same model is used as the selection and inside a modified set, because the two places write
// it differently: "model_id" is "12" in the first and 12 in the second, and "markers" appears only
// in the second.
TEST(DraftFieldEntries, ARModelIdIsTextInTheModelAndANumberInModifiedSets) {
  ARSet set;
  set.id = 5;
  set.name = "Furniture";
  set.type = ARSet::SetType::markerLess;
  set.models = {chair()};
  ARFieldValue value(chair(), {}, {});
  value.existingChoicesCleared = true;
  value.modifiedChoices = {set};
  const auto entry = DraftParamBuilder::getJsonForField(
      filledWith(made<ARField>(FieldType::ar), InputValues::arFieldValue(value)));
  ASSERT_TRUE(entry);
  // The model text is parsed again before comparing, so its indentation does not matter here; the
  // line break looked for next shows that the text is indented.
  EXPECT_EQ(JSON::parse((*entry)["field_value"].get<std::string>()),
            JSON::parse(R"({"model":{"model_file_url":"https://cdn.test/chair.glb","model_file_key":"/m/chair.glb",
              "thumbnail_file_key":"/m/chair.png","model_name":"Chair","model_id":"12"}})"));
  EXPECT_NE((*entry)["field_value"].get<std::string>().find('\n'), std::string::npos) << "pretty-printed";
  EXPECT_EQ((*entry)["clear_existing_choices"], true);
  EXPECT_EQ((*entry)["modified_choices"],
            JSON::parse(R"([{"ar_set_id":5,"ar_set_type":2,"ar_set_name":"Furniture","ar_models":[
              {"model_name":"Chair","model_id":12,"markers":["/m/marker.png"],"thumbnail_file_key":"/m/chair.png",
               "model_file_key":"/m/chair.glb","model_file_url":"https://cdn.test/chair.glb"}]}])"));
}

// The bytes 0xff and 0xfe never occur in valid UTF-8, so the JSON text holding them cannot be
// written. Three rules are tried, each with a different fallback: no "field_value", an empty text,
// and the plain path.
TEST(DraftFieldEntries, TextsThatAreNoUTF8TakeEachRulesFallback) {
  // Created before the first conversion, so that the message the failing AR model causes is there
  // to be read below.
  testing::DiagnosticsCapture diagnostics;
  ARModel broken = chair();
  broken.name = "\xff";
  // Hidden on purpose: the entry then still holds "is_hidden", which shows that a failed AR text
  // costs the value but not the field's state.
  const Field ar = withState(filledWith(made<ARField>(FieldType::ar), InputValues::arFieldValue(ARFieldValue(broken, {}, {}))),
                             true, false, "");
  EXPECT_EQ(DraftParamBuilder::getJsonForField(ar), JSON::parse(R"({"is_hidden":true})"));
  // One message in "drafts" with this beginning is enough. What follows the colon is left open.
  bool reported = false;
  for (const auto& message : diagnostics.messages("drafts")) {
    reported = reported || message.starts_with("Error converting dictionary to JSON: ");
  }
  EXPECT_TRUE(reported);

  // The users module is needed here, since it is the one that writes the e-mail pair. One bad pair
  // empties the whole text; the intact id and value are not saved separately.
  CRMFieldValue record = crmRecord({Choice("email", "\xfe")});
  EXPECT_EQ(DraftParamBuilder::getJsonForField(crm(ModuleType::users, record)), JSON::parse(R"({"field_value":""})"));
  // With a descriptor that cannot be written, the entry falls back to the image's path, again
  // without an "image_type".
  FileNimbraValue nimbra = descriptor();
  nimbra.docKey = "\xfe";
  EXPECT_EQ(DraftParamBuilder::getJsonForField(imageWith(std::nullopt, "/files/d.png", nimbra)),
            JSON::parse(R"({"field_value":"/files/d.png"})"));
}

TEST(DraftContent, FieldsInOrderLessAutomaticNumbersAndDisabledSectionsWithTheLaterOfTwoNames) {
  const Form empty("acme", "shop", "orders", {});
  EXPECT_EQ(DraftParamBuilder::constructFieldJSONForDraft(empty), JSON::object());
  // The two sections differ in their last argument: the one built with false disappears and the
  // one built with true stays with an empty entry. Both text fields are called "f", so "second"
  // replaces "first".
  Form form("acme", "shop", "orders",
            {Field(SectionField(ruleFixtureBase(FieldType::section, "Off"), {}, false)),
             Field(SectionField(ruleFixtureBase(FieldType::section, "On"), {}, true)),
             made<AutoNumberField>(FieldType::autoNumber, "No"), text("first"), text("second")});
  EXPECT_EQ(DraftParamBuilder::constructFieldJSONForDraft(form), JSON::parse(R"({"On":{},"f":{"field_value":"second"}})"));
  // The full request wraps the same content under "data" and "draft_content" and changes nothing
  // inside it.
  const ParameterBuilder builder{std::nullopt, {}, form, false};
  EXPECT_EQ(builder.constructNewDraftJSON(),
            JSON::parse(R"({"data":{"draft_content":{"On":{},"f":{"field_value":"second"}}}})"));
}

// --- Subforms ----------------------------------------------------------------------------------

/// A subform "items" with the columns qty (number, hidden), tags (checkbox), who (CRM, leads),
/// site (URL), pic (image) and seq (auto-number, disabled), holding `rows`.
SubFormField itemsSubForm(std::vector<SubFormEntry> rows) {
  SubFormField subForm(ruleFixtureBase(FieldType::subForm, "items"));
  // The hidden "qty" and the disabled "seq" each show up twice in the result: as a flag in every
  // written row's cell and as a name in "hidden_columns" or "disabled_columns".
  subForm.fields.push_back(withState(made<NumberField>(FieldType::number, "qty"), true, false, ""));
  subForm.fields.push_back(made<CheckboxField>(FieldType::checkbox, "tags"));
  subForm.fields.push_back(made<CRMField>(FieldType::crm, "who"));
  subForm.fields.push_back(made<UrlField>(FieldType::url, "site"));
  subForm.fields.push_back(made<ImageField>(FieldType::image, "pic"));
  subForm.fields.push_back(withState(made<AutoNumberField>(FieldType::autoNumber, "seq"), false, true, ""));
  subForm.replaceEntries(std::move(rows));
  return subForm;
}

// Row "r1" has no cells and shows each column's default: "" for a number, a real empty array for a
// multiple choice, three empty texts for a URL, an empty object for an image, and no "who" key at
// all for the CRM column. Row "gone" holds a value but is marked deleted, so it must leave no
// trace.
TEST(DraftSubForm, RowsCellsAndColumnFlags) {
  CRMFieldValue lead = crmRecord({});
  ImageFieldValue photo(std::nullopt, std::nullopt, std::nullopt, "/img/p.png", std::nullopt, std::nullopt,
                        std::nullopt);
  // The URL cell of "r2" is stored as an HTML link and is taken apart again: href gives
  // "field_value", the title attribute gives "title", and the inner text "home" gives "link_name".
  SubFormField subForm = itemsSubForm(
      {subFormRow(SubFormEntryType::add, "r1", {}),
       subFormRow(SubFormEntryType::delete_, "gone", {{itemsCell("gone", "qty"), TextFieldValue("9")}}),
       subFormRow(SubFormEntryType::update, "r2",
           {{itemsCell("r2", "qty"), TextFieldValue("3")},
            {itemsCell("r2", "tags"), pickedMany({})},
            {itemsCell("r2", "who"), lead},
            {itemsCell("r2", "site"), TextFieldValue("<a href='https://a.test' title='Site'>home</a>")},
            {itemsCell("r2", "pic"), photo}})});
  // Written inverted, as "hide_delete": true. The add setting is left alone, so no "hide_add" key
  // may appear.
  subForm.shouldShowDeleteEntry = false;
  const JSON entry = DraftParamBuilder::constructSubFormFieldData(subForm);
  const JSON expected = JSON::parse(R"({
    "rows": [
      {"qty": {"is_hidden": true, "field_value": ""}, "tags": {"field_value": []},
       "site": {"field_value": "", "title": "", "link_name": ""}, "pic": {}, "seq": {"is_disabled": true}},
      {"qty": {"is_hidden": true, "field_value": "3"}, "tags": {"field_value": "[]"},
       "who": {"field_value": "{\"id\":\"7\",\"text\":\"Ann\"}"},
       "site": {"field_value": "https://a.test", "title": "Site", "link_name": "home"},
       "pic": {"image_type": "1", "field_value": "/img/p.png"}, "seq": {"is_disabled": true}}],
    "hidden_columns": ["qty"], "disabled_columns": ["seq"], "hide_delete": true})");
  EXPECT_EQ(entry, expected);
  // The main-form rule places the subform's entry unchanged.
  EXPECT_EQ(DraftParamBuilder::getJsonForField(Field(subForm)), expected);
}

// "rows" is written even when empty, while the flags and column lists appear only when they apply.
TEST(DraftSubForm, WithoutRowsAndHiddenWithoutAddOrDelete) {
  SubFormField plain(ruleFixtureBase(FieldType::subForm, "items"));
  EXPECT_EQ(DraftParamBuilder::constructSubFormFieldData(plain), JSON::parse(R"({"rows":[]})"));
  plain.fieldBase.isHidden = true;
  // A subform's own error text does not reach its entry, unlike that of an ordinary field.
  plain.fieldBase.errorMessage = "not written";
  plain.shouldShowAddEntry = false;
  plain.shouldShowDeleteEntry = false;
  EXPECT_EQ(DraftParamBuilder::constructSubFormFieldData(plain),
            JSON::parse(R"({"rows":[],"is_hidden":true,"hide_add":true,"hide_delete":true})"));
}

// A missing cell and an empty one differ: a checkbox without a value gives the array [], but one
// with an empty selection gives the text "[]". The type also decides how a choice is read: the
// choice "k2" / "Two" gives its key for a dropdown and "Two" for an address part.
TEST(DraftSubForm, CellValuesByKind) {
  struct Case {
    const char* name;
    FieldType type;
    std::optional<FieldValue> value;
    std::optional<const char*> expected;
  };
  const std::vector<Case> cases = {
      {"a text without a value", FieldType::singleLine, std::nullopt, R"("")"},
      {"a decision box without a value", FieldType::decisionBox, std::nullopt, std::nullopt},
      {"a multiple choice without a value", FieldType::checkbox, std::nullopt, "[]"},
      {"a multiple choice without a selection", FieldType::checkbox, FieldValue(pickedMany({})), R"("[]")"},
      {"a multiple choice with keys", FieldType::usersMultiSelect,
       FieldValue(pickedMany({Choice("k1", "One")})), R"("[\"k1\"]")"},
      {"a single choice", FieldType::dropdown, FieldValue(picked(Choice("k2", "Two"))), R"("k2")"},
      {"an address part's choice gives its display text", FieldType::address,
       FieldValue(picked(Choice("k2", "Two"))), R"("Two")"},
      {"a video keeps its whole path", FieldType::video, FieldValue(MediaFieldValue(std::nullopt, "/v/a.mp4")),
       R"("/v/a.mp4")"},
      {"a decision box", FieldType::decisionBox, FieldValue(DecisionFieldValue(false)), R"("false")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Passes a pointer into the table's own optional, valid as long as `cases` lives, or null to
    // stand for a row that holds no such cell.
    const auto value = DraftParamBuilder::constructSubFormFieldValueData(c.type, c.value ? &*c.value : nullptr);
    ASSERT_EQ(value.has_value(), c.expected.has_value());
    if (value) {
      EXPECT_EQ(*value, JSON::parse(*c.expected));
    }
  }
}

}  // namespace
}  // namespace omcore
