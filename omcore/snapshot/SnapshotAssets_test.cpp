/*
 * Checks the way form values take into a stored snapshot and back. A field goes through
 * getTextValue and convertFieldValue to a typed record, the record is wrapped in a ValueAsset and
 * written as JSON, and fromEncodedJSON and restoreData lead back to a field. The tests take this
 * path in sections: first the records and their JSON, then form to record, then record to form.
 * Most of the larger tests loop over a local table of named cases and put the name in a
 * SCOPED_TRACE, so a failure tells which row it belongs to. Fields are built afresh in each test,
 * so no state passes from one test to the next.
 */
#include "omcore/snapshot/SnapshotAssets.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SectionField.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/form/model/URLUtil.h"
#include "omcore/platform/Error.h"
#include "testing/JSONKeys.h"
#include "testing/ThrownError.h"
#include "testing/WorkFlowFixture.h"

namespace omcore {
namespace {

using testing::fieldAs;
using testing::workFlowBase;

// Builds a text value whose three texts all differ, which takes a fixed order of calls. A plain
// setValue moves the current text along with the value, so the first call plants `current`; with
// the flag off, the second call replaces the value alone. For ("a", "b", "c") the result is
// current "a", value "b", previous "c". The previous text goes in last, so that neither setValue
// call can replace it.
TextFieldValue snapshotTextValue(const std::string& current, const std::string& value, const std::string& previous) {
  TextFieldValue text;
  text.setValue(current);
  text.setShouldSetPreviousValue(false);
  text.setValue(value);
  text.setPreviousValue(previous);
  return text;
}

// Throws std::bad_variant_access when the asset holds another kind of record, which fails the
// calling test. The reference points into `assets`, so the asset has to outlive its use.
const TextFieldData& snapshotTextRecord(const FieldAssets& assets) { return std::get<TextFieldData>(assets._value.fieldData); }

// ---------------------------------------------------------------------------------------------
// Records and their stored form.

TEST(SnapshotRecords, EveryRecordWritesExactlyItsKeys) {
  // Every optional member is filled, because an empty optional writes no key at all: the "empty
  // media" case below expects "type" alone. A member left out here would drop its key from the
  // "image" case.
  ImageFieldData image;
  image.fileData = dataFromString("f");
  image.fileName = "n";
  image.sourcePath = "p";
  image.thumbnailData = dataFromString("t");
  image.title = "title";
  image.link = "link";
  image.annotationData = dataFromString("{}");
  ARFieldData ar;
  // An engaged optional is enough to have "model" written, even with a default model inside; the
  // "ar without model" case shows the key missing otherwise.
  ar.model = ARModel{};
  const struct {
    const char* name;
    JSON written;
    // The spelling of the keys is part of the stored form, "staturation" included, so a renamed
    // key would leave existing snapshots unreadable.
    std::set<std::string> keys;
  } cases[] = {
      {"text", TextFieldData{}.encodedJSON(), {"type", "currentValue", "value", "previousValue"}},
      {"decision", DecisionFieldData{}.encodedJSON(), {"type", "value"}},
      {"single without selection", SingleSelectFieldData{}.encodedJSON(), {"type", "choices"}},
      {"single", SingleSelectFieldData{FieldValueType::singleSelectChoice, {}, Choice("k", "v")}.encodedJSON(),
       {"type", "choices", "selectedChoice"}},
      {"multi", MultiSelectFieldData{}.encodedJSON(), {"type", "choices", "selectedChoices"}},
      {"empty media", MediaFieldData{}.encodedJSON(), {"type"}},
      {"media", MediaFieldData{FieldValueType::media, dataFromString("x"), "n", "p"}.encodedJSON(),
       {"type", "fileData", "fileName", "sourcePath"}},
      {"image", image.encodedJSON(),
       {"type", "fileData", "fileName", "sourcePath", "thumbnailData", "title", "link", "annotationData"}},
      {"crm", CRMFieldData{}.encodedJSON(), {"type", "value", "id", "keyValuePairs"}},
      {"ar without model", ARFieldData{}.encodedJSON(), {"type", "annotation", "staturation"}},
      {"ar", ar.encodedJSON(), {"type", "model", "annotation", "staturation"}},
      {"envelope", ValueAsset().encodedJSON(), {"value"}},
      {"field", FieldAssets{}.encodedJSON(), {"isHidden", "isDisabled", "_value"}},
      {"column", SubFormProperties{}.encodedJSON(), {"isHidden", "isDisabled"}},
      {"row", SubFormRow{}.encodedJSON(), {"type", "entryId", "data"}},
      {"meta", SubFormFieldMeta{}.encodedJSON(), {"fieldProperties", "entryIndices"}},
      {"subform", SubFormFieldAssets{}.encodedJSON(), {"meta", "values"}},
      {"next URL", CoderOpenURL{}.encodedJSON(), {"urlString", "windowType"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole sets are compared, so a surplus key fails just as a missing one does.
    EXPECT_EQ(testing::memberNamesOf(c.written), c.keys);
  }
  // Bytes are stored as padded Base64: the single byte of "f", 0x66, splits into the six-bit
  // groups 25 and 32, "Z" and "g", and two "=" fill up the block of four.
  EXPECT_EQ(image.encodedJSON()["fileData"], "Zg==");
  EXPECT_EQ(ImageFieldData::fromEncodedJSON(image.encodedJSON()), image);
  EXPECT_EQ(ARFieldData::fromEncodedJSON(ar.encodedJSON()), ar);
}

// A null for an optional member has to read like a missing key, not as a type mismatch. The second
// half also passes an unknown member, "other", which the reader ignores.
TEST(SnapshotRecords, NullOptionalsReadAsAbsent) {
  const auto single = SingleSelectFieldData::fromEncodedJSON(
      JSON::parse(R"({"type": "singleSelectChoice", "choices": [], "selectedChoice": null})"));
  EXPECT_FALSE(single.selectedChoice.has_value());
  const auto media = MediaFieldData::fromEncodedJSON(
      JSON::parse(R"({"type": "media", "fileData": null, "fileName": null, "sourcePath": null, "other": 1})"));
  // Equality with a default record shows that all three nulls left their members empty, and that
  // `media` is the default type.
  EXPECT_EQ(media, MediaFieldData{});
}

// What a value envelope reads, by trial.
TEST(SnapshotRecords, TheEnvelopeFindsTheRecordKindByTrial) {
  // The members present decide the kind, not "type" alone. Media asks for little more than a known
  // type and so catches what the fuller readers refuse: {"type": "ar"} lacks "annotation" and
  // "staturation" and ends up as media, index 3, still typed `ar`. Multi has to be tried before
  // single, since a multi record also has the "choices" that a single record needs and
  // "selectedChoice" may be absent.
  const struct {
    const char* name;
    const char* record;
    // These numbers follow the order of the variant's alternatives: text 0, single 1, multi 2,
    // media 3, image 4, decision 5, crm 6, ar 7. Reordering the variant means changing them here.
    std::size_t kind;  // the record variant's alternative
    FieldValueType type;
  } cases[] = {
      {"decision false", R"({"type": "decision", "value": false})", 5, FieldValueType::decision},
      {"a bare ar object is media", R"({"type": "ar"})", 3, FieldValueType::ar},
      {"a whole ar object", R"({"type": "ar", "annotation": [], "staturation": {"isSaturated": true, "arLibrary": []}})",
       7, FieldValueType::ar},
      {"bad thumbnail keeps media", R"({"type": "image", "fileData": "Zg==", "fileName": "f.jpg", "sourcePath": "a/f.jpg",
                                       "thumbnailData": "Zg"})",
       3, FieldValueType::image},
      {"image", R"({"type": "image", "title": "t"})", 4, FieldValueType::image},
      {"text that says crm", R"({"type": "crm", "currentValue": "", "value": "v", "previousValue": ""})", 0,
       FieldValueType::crm},
      {"crm", R"({"type": "crm", "value": "Acme", "id": "7", "keyValuePairs": [{"key": "a", "value": "b"}]})", 6,
       FieldValueType::crm},
      {"multi before single", R"({"type": "multiSelectChoice", "choices": [], "selectedChoices": []})", 2,
       FieldValueType::multiSelectChoice},
      {"single", R"({"type": "singleSelectChoice", "choices": [{"key": "k", "value": "v"}]})", 1,
       FieldValueType::singleSelectChoice},
      {"members in another order", R"({"previousValue": "p", "x": 1, "value": "v", "currentValue": "c", "type": "text"})",
       0, FieldValueType::text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto asset = ValueAsset::fromEncodedJSON(JSON{{"value", JSON::parse(c.record)}});
    // Kind and type are checked apart because they can disagree, as in the row where a text
    // record, index 0, carries the type `crm`.
    EXPECT_EQ(asset.fieldData.index(), c.kind);
    EXPECT_EQ(fieldDataType(asset.fieldData), c.type);
  }
  // Picks the "bad thumbnail" row by position, as the later lookup of cases[5] picks "text that
  // says crm"; inserting a row before either one shifts them. The thumbnail "Zg" lacks its
  // padding, so the image reader gives up on the whole record and the media reader takes over,
  // keeping the file's bytes, name and path and losing the thumbnail.
  const auto media = ValueAsset::fromEncodedJSON(JSON{{"value", JSON::parse(cases[3].record)}});
  const auto& kept = std::get<MediaFieldData>(media.fieldData);
  EXPECT_EQ(kept.fileData, dataFromString("f"));
  EXPECT_EQ(kept.fileName, "f.jpg");
  EXPECT_EQ(kept.sourcePath, "a/f.jpg");
  // A text record of kind crm fits no field value.
  const auto crmText = ValueAsset::fromEncodedJSON(JSON{{"value", JSON::parse(cases[5].record)}});
  EXPECT_FALSE(crmText.getFieldValue().has_value());
}

// Which key an error names depends on the reader. The envelope drops the failures of its single
// trials and reports "value" once nothing fits, even when the broken member is "fileData" further
// in. Readers called directly name the member itself, and for a map entry its own key, such as "r"
// for a row index.
TEST(SnapshotRecords, WhatDoesNotReadFailsWithTheKeyNamed) {
  const struct {
    const char* name;
    // Each read is wrapped in a function so that it throws inside the loop's try block; called
    // while the table is being built, the first one would end the test.
    std::function<void()> read;
    ParsingError error;
  } cases[] = {
      {"envelope without value", [] { (void)ValueAsset::fromEncodedJSON(JSON::object()); },
       ParsingError::valueNotFound("value")},
      {"unknown kind", [] { (void)ValueAsset::fromEncodedJSON(JSON::parse(R"({"value": {"type": "sound"}})")); },
       ParsingError::valueTypeMismatch("value")},
      {"media bytes no Base64",
       [] { (void)ValueAsset::fromEncodedJSON(JSON::parse(R"({"value": {"type": "media", "fileData": "Zg"}})")); },
       ParsingError::valueTypeMismatch("value")},
      {"hidden as text",
       [] {
         (void)FieldAssets::fromEncodedJSON(JSON::parse(
             R"({"isHidden": "true", "isDisabled": false, "_value": {"value": {"type": "media"}}})"));
       },
       ParsingError::valueTypeMismatch("isHidden")},
      {"row of type modify",
       [] { (void)SubFormRow::fromEncodedJSON(JSON::parse(R"({"type": "modify", "entryId": "r", "data": {}})")); },
       ParsingError::valueTypeMismatch("type")},
      {"a missing list",
       [] { (void)MultiSelectFieldData::fromEncodedJSON(JSON::parse(R"({"type": "multiSelectChoice", "choices": []})")); },
       ParsingError::valueNotFound("selectedChoices")},
      {"a row index as text",
       [] {
         (void)SubFormFieldMeta::fromEncodedJSON(JSON::parse(R"({"fieldProperties": {}, "entryIndices": {"r": "1"}})"));
       },
       ParsingError::valueTypeMismatch("r")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.read();
      // Reached only when the read did not throw. Without it, input that is wrongly accepted would
      // pass unnoticed.
      ADD_FAILURE() << "read";
    } catch (const Error& error) {
      // The kind of error is asserted before `as` is used on it; a failure here ends the whole
      // test, so later rows do not run.
      ASSERT_TRUE(error.is<ParsingError>()) << error.description();
      EXPECT_EQ(error.as<ParsingError>(), c.error) << error.description();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// From a form.

TEST(SnapshotFromForm, EachKindGivesItsRecord) {
  SingleLineField singleLine(workFlowBase(FieldType::singleLine, "s"));
  singleLine.fieldValue = snapshotTextValue("a", "b", "c");
  FormulaField formula(workFlowBase(FieldType::formula, "f"));
  // Gets the same three texts as the single line, so the difference in the records comes from the
  // kind of field alone: "a", "b", "c" there, and only the value "b" here.
  formula.fieldValue = snapshotTextValue("a", "b", "c");
  UrlField url(workFlowBase(FieldType::url, "u"));
  url.urlFieldValue.setValue("https://example.org/a?b=1");
  // The apostrophe tests the quoting: the title is stored inside an anchor's markup and has to
  // come back unchanged.
  url.titleFieldValue.setValue("It's here");
  url.linkNameFieldValue.setValue("link");
  UrlField emptyUrl(workFlowBase(FieldType::url, "e"));
  CRMField crm(workFlowBase(FieldType::crm, "c"));
  // Adds a value that could be chosen but selects none. The record follows the selection, so it
  // stays blank.
  crm.fieldValue.push_back(CRMFieldValue());
  SingleLineField password(workFlowBase(FieldType::password, "p"));
  // The field holds real text, so the blank record expected below shows that the conversion leaves
  // the password out, not that there was nothing to keep.
  password.fieldValue.setValue("secret");
  SectionField section(workFlowBase(FieldType::section, "sec"), {}, true);

  const struct {
    const char* name;
    Field field;
    TextFieldData expected;
  } cases[] = {
      {"single line keeps its three texts", singleLine, {FieldValueType::text, "a", "b", "c"}},
      {"formula keeps its value only", formula, {FieldValueType::text, "", "b", ""}},
      {"url as an anchor", url,
       {FieldValueType::text, "", URLUtil::url(URLUtil::URLElements{"https://example.org/a?b=1", "It's here", "link"}), ""}},
      {"an empty url is empty", emptyUrl, {}},
      {"an unselected crm field is blank", crm, {}},
      {"a password is never kept", password, {}},
      {"a section is blank", section, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Conversion takes two steps: getTextValue reduces the field to the value worth keeping, where
    // kinds such as password and section come out blank, and convertFieldValue turns that value
    // into a record.
    const auto record = FieldAssets::convertFieldValue(FieldAssets::getTextValue(c.field));
    ASSERT_TRUE(std::holds_alternative<TextFieldData>(record));
    EXPECT_EQ(std::get<TextFieldData>(record), c.expected);
  }
  // The anchor reads back into the three parts, the quote of the title included.
  const auto restored = FieldAssets::restoreData(
      Field(UrlField(workFlowBase(FieldType::url, "u"))),
      FieldAssets{false, false, ValueAsset(FieldAssets::convertFieldValue(FieldAssets::getTextValue(url)))});
  ASSERT_TRUE(restored);
  EXPECT_EQ(fieldAs<UrlField>(*restored).urlFieldValue.value(), "https://example.org/a?b=1");
  EXPECT_EQ(fieldAs<UrlField>(*restored).titleFieldValue.value(), "It's here");
  EXPECT_EQ(fieldAs<UrlField>(*restored).linkNameFieldValue.value(), "link");
}

// Sends the value through JSON as well, because an AR record has to survive the envelope's trial
// of kinds and not just the conversion in memory.
TEST(SnapshotFromForm, AnARValueIsKeptWhole) {
  ARField field(workFlowBase(FieldType::ar, "scene"));
  ARModel model;
  model.id = 4;
  model.name = "chair";
  field.fieldValue = ARFieldValue(model, {}, ARSaturation{true, {}});
  const auto record = FieldAssets::convertFieldValue(FieldAssets::getTextValue(field));
  ASSERT_TRUE(std::holds_alternative<ARFieldData>(record));
  const auto written = ValueAsset(record).encodedJSON();
  const auto read = ValueAsset::fromEncodedJSON(written);
  // The record must come back as AR and not as the less demanding media kind, which would lose the
  // model.
  ASSERT_TRUE(std::holds_alternative<ARFieldData>(read.fieldData));
  const auto restored = FieldAssets::restoreData(Field(ARField(workFlowBase(FieldType::ar, "scene"))),
                                                 FieldAssets{false, false, read});
  ASSERT_TRUE(restored);
  EXPECT_EQ(fieldAs<ARField>(*restored).fieldValue.model, model);
}

TEST(SnapshotFromForm, AnAddressGivesItsPartsAndCoordinates) {
  auto base = workFlowBase(FieldType::address, "addr");
  // Hides the address as a whole, to show at the end of the test that the coordinate entries do
  // not take over this flag.
  base.isHidden = true;
  AddressField address(base);
  TextSubField street;
  street.linkName = "street";
  street.isDisabled = true;
  street.fieldValue = snapshotTextValue("x", "Main St", "y");
  SingleSelectChoiceSubField country;
  country.linkName = "country";
  country.fieldValue = SingleSelectChoiceFieldValue({Choice("in", "India")}, Choice("in", "India"));
  // Each part becomes an entry of its own, keyed by the address's link name, a dot and the part's
  // link name, as in "addr.street", and carries the part's own flags.
  address.subFields = {street, country};
  address.latitude = 12.5;
  const auto entries = FieldAssets::convertCompositeFieldValue(address);
  // Two parts and two coordinates make four entries; the coordinates are written even when one of
  // them has no value.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(snapshotTextRecord(entries.at("addr.street")), (TextFieldData{FieldValueType::text, "x", "Main St", "y"}));
  EXPECT_TRUE(entries.at("addr.street").isDisabled);
  EXPECT_EQ(std::get<SingleSelectFieldData>(entries.at("addr.country")._value.fieldData).selectedChoice, Choice("in", "India"));
  EXPECT_EQ(snapshotTextRecord(entries.at("addr.latitude")).value, "12.5");
  // The longitude was never set, and its entry holds the text "nil" in place of a number. Code
  // that reads the entry has to expect this word next to decimal texts such as "12.5".
  EXPECT_EQ(snapshotTextRecord(entries.at("addr.longitude")).value, "nil");
  EXPECT_FALSE(entries.at("addr.latitude").isHidden);
}

// Flags are stored once per column and values once per cell. Both use three-part keys, with "nil"
// standing where a cell has its row id: "items.nil.qty" holds the flags of the column and
// "items.r1.qty" the value in row r1.
TEST(SnapshotFromForm, ASubformKeepsRowsAndEachColumnsOwnFlags) {
  auto qtyBase = workFlowBase(FieldType::number, "qty");
  qtyBase.isHidden = true;
  auto secretBase = workFlowBase(FieldType::password, "pin");
  SubFormField items(workFlowBase(FieldType::subForm, "items"));
  items.fields = {Field(NumberField(qtyBase)), Field(SingleLineField(secretBase))};
  SubFormEntry row(SubFormEntryType::update, "r1",
                   {{FieldAccessPath::subFormField("items", "r1", "qty"), TextFieldValue("3")},
                    {FieldAccessPath::subFormField("items", "r1", "pin"), TextFieldValue("1234")}},
                   {}, {});
  items.replaceEntries({row});
  const auto assets = FieldAssets::convertSubFormFieldValue(items);
  EXPECT_EQ(assets.meta.fieldProperties.at("items.nil.qty"), (SubFormProperties{true, false}));
  EXPECT_EQ(assets.meta.fieldProperties.at("items.nil.pin"), (SubFormProperties{false, false}));
  // Maps each row id to its position in the list, counted from 0.
  EXPECT_EQ(assets.meta.entryIndices, (std::map<std::string, std::int64_t>{{"r1", 0}}));
  ASSERT_EQ(assets.values.size(), 1u);
  EXPECT_EQ(assets.values[0].type, SubFormEntryType::update);
  EXPECT_EQ(std::get<TextFieldData>(assets.values[0].data.at("items.r1.qty").fieldData).value, "3");
  // The password rule holds inside rows too: the cell keeps its key, but "1234" is replaced by a
  // blank record.
  EXPECT_EQ(std::get<TextFieldData>(assets.values[0].data.at("items.r1.pin").fieldData), blankTextFieldData());
  EXPECT_EQ(SubFormFieldAssets::fromEncodedJSON(assets.encodedJSON()), assets);
}

// ---------------------------------------------------------------------------------------------
// Back onto a form.

TEST(SnapshotBackOntoForm, RecordsFitOnlyTheirKinds) {
  // The fields start with values of their own, so each check can tell what the record replaced
  // from what was left alone. For the time field, "09:00" must turn up afterwards as the previous
  // value.
  TimeField time(workFlowBase(FieldType::time, "t"));
  time.fieldValue.setValue("09:00");
  SingleLineField singleLine(workFlowBase(FieldType::singleLine, "s"));
  singleLine.fieldValue.setValue("parsed");
  // Switched off on purpose: the restored value is expected to have the flag on again, so that
  // later edits move the previous text as usual.
  singleLine.fieldValue.setShouldSetPreviousValue(false);
  DropdownField dropdown(workFlowBase(FieldType::dropdown, "d"));
  dropdown.fieldValue = SingleSelectChoiceFieldValue({Choice("a", "A")}, std::nullopt);
  ImageField image(workFlowBase(FieldType::image, "i"));
  FileUploadField upload(workFlowBase(FieldType::fileUpload, "up"));
  CRMField crm(workFlowBase(FieldType::crm, "c"));
  SectionField section(workFlowBase(FieldType::section, "sec"), {}, true);
  PhoneNumberField phone(workFlowBase(FieldType::phoneNumber, "ph"));
  // The country is chosen beforehand because the number restored below, "5550100", has no leading
  // plus and so names no country; the choice already made has to remain.
  phone.countryFieldValue.selectedChoice = Choice("gb", "+44");

  const TextFieldData text{FieldValueType::text, "cur", "10:30", "prev"};
  const SingleSelectFieldData single{FieldValueType::singleSelectChoice, {Choice("b", "B")}, Choice("b", "B")};
  ImageFieldData imageRecord;
  // The path and the file name disagree on purpose, to show which one wins: restoring onto a field
  // takes the last component of the path, "photo.jpg".
  imageRecord.sourcePath = "a/b/photo.jpg";
  imageRecord.fileName = "other.jpg";
  const struct {
    const char* name;
    Field field;
    FieldDataProtocol record;
    // Receives an optional because restoreData answers nothing when the record does not fit the
    // kind of field; checks that expect a field dereference it directly.
    std::function<void(const std::optional<Field>&)> check;
  } cases[] = {
      {"time takes the value by the setter", time, text,
       [](const auto& f) {
         const auto& value = fieldAs<TimeField>(*f).fieldValue;
         // The setter was used here, so current and value are both "10:30" and the old "09:00"
         // moved to previous; the record's own "cur" and "prev" are not taken over. The single
         // line below differs: it takes all three texts as stored.
         EXPECT_EQ(value.value(), "10:30");
         EXPECT_EQ(value.currentValue(), "10:30");
         EXPECT_EQ(value.previousValue(), "09:00");
       }},
      {"single line takes the three texts", singleLine, text,
       [](const auto& f) {
         const auto& value = fieldAs<SingleLineField>(*f).fieldValue;
         EXPECT_EQ(value.value(), "10:30");
         EXPECT_EQ(value.currentValue(), "cur");
         EXPECT_EQ(value.previousValue(), "prev");
         EXPECT_TRUE(value.shouldSetPreviousValue());
         EXPECT_TRUE(f->fieldBase().isHidden);
       }},
      {"a single choice fits no single line", singleLine, single, [](const auto& f) { EXPECT_FALSE(f); }},
      {"a text keeps the dropdown's choices", dropdown, text,
       [](const auto& f) {
         // A text record is not refused by a dropdown: the choices stay, and the flags are still
         // applied.
         EXPECT_EQ(fieldAs<DropdownField>(*f).fieldValue.choices, std::vector<Choice>{Choice("a", "A")});
         EXPECT_TRUE(f->fieldBase().isHidden);
       }},
      {"a dropdown takes a single choice", dropdown, single,
       [](const auto& f) { EXPECT_EQ(fieldAs<DropdownField>(*f).fieldValue.selectedChoice, Choice("b", "B")); }},
      {"an image path names the file", image, imageRecord,
       [](const auto& f) { EXPECT_EQ(fieldAs<ImageField>(*f).imageFieldValue.fileName, "photo.jpg"); }},
      {"an image record fits no file upload", upload, imageRecord, [](const auto& f) { EXPECT_FALSE(f); }},
      {"a text record of kind crm fits no crm field", crm, TextFieldData{FieldValueType::crm, "", "v", ""},
       [](const auto& f) { EXPECT_FALSE(f); }},
      {"a crm record selects", crm, CRMFieldData{FieldValueType::crm, "Acme", "7", {}},
       [](const auto& f) { EXPECT_EQ(fieldAs<CRMField>(*f).selectedValue->id, "7"); }},
      {"a section takes its states only", section, text, [](const auto& f) { EXPECT_TRUE(f->fieldBase().isHidden); }},
      {"a phone without a plus keeps its country", phone, TextFieldData{FieldValueType::text, "", "5550100", ""},
       [](const auto& f) {
         EXPECT_EQ(fieldAs<PhoneNumberField>(*f).numberFieldValue.value(), "5550100");
         EXPECT_EQ(fieldAs<PhoneNumberField>(*f).countryFieldValue.selectedChoice, Choice("gb", "+44"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row is restored with isHidden true. The fields start out visible, so a hidden result
    // shows that the record's states arrived even where its value was not used.
    c.check(FieldAssets::restoreData(c.field, FieldAssets{true, false, ValueAsset(c.record)}));
  }
  // Without a path the stored file name is used, so "other.jpg" comes through this time.
  ImageFieldData withoutPath;
  withoutPath.fileName = "other.jpg";
  const auto restored = FieldAssets::restoreData(image, FieldAssets{false, false, ValueAsset(withoutPath)});
  EXPECT_EQ(fieldAs<ImageField>(*restored).imageFieldValue.fileName, "other.jpg");
  // This overload has no field to work on and builds a bare value from the record. It keeps the
  // stored "other.jpg" although the record has a path, unlike the restore onto a field.
  const auto built = FieldAssets::restoreData(FieldDataProtocol(imageRecord));
  EXPECT_EQ(std::get<ImageFieldValue>(*built).fileName, "other.jpg");
}

// A part that gets a record of the wrong type comes back whole, flags included, where restoreData
// on a full field answers nothing. The flags passed in are the opposite of the part's own, so one
// that slipped through would show.
TEST(SnapshotBackOntoForm, APartTakesOnlyARecordOfItsOwnType) {
  TextSubField street;
  street.linkName = "street";
  street.isHidden = true;
  const SubField part = street;
  const auto unchanged = FieldAssets::restoreDataForCompositeField(
      part, FieldAssets{false, true, ValueAsset(SingleSelectFieldData{})});
  EXPECT_TRUE(std::get<TextSubField>(unchanged).isHidden);
  EXPECT_FALSE(std::get<TextSubField>(unchanged).isDisabled);
  const auto restored = FieldAssets::restoreDataForCompositeField(
      part, FieldAssets{false, true, ValueAsset(TextFieldData{FieldValueType::text, "", "Main", ""})});
  EXPECT_EQ(std::get<TextSubField>(restored).fieldValue.value(), "Main");
  EXPECT_TRUE(std::get<TextSubField>(restored).isDisabled);
}

// A cell that cannot be read is left out without failing the row. Of the three cells only
// "items.r9.qty" remains: "a.b.c.d.e" has too many parts for a cell's path, and a text record
// typed `media` converts to no field value.
TEST(SnapshotBackOntoForm, ARowDropsCellsThatDoNotRead) {
  SubFormRow row{SubFormEntryType::delete_, "r9", {}};
  row.data["items.r9.qty"] = ValueAsset(TextFieldData{FieldValueType::text, "", "3", ""});
  row.data["a.b.c.d.e"] = ValueAsset(TextFieldData{FieldValueType::text, "", "x", ""});
  row.data["items.r9.other"] = ValueAsset(TextFieldData{FieldValueType::media, "", "x", ""});
  const auto entry = FieldAssets::restoreDataForSubForm(row);
  EXPECT_EQ(entry.entryType, SubFormEntryType::delete_);
  EXPECT_EQ(entry.entryId, "r9");
  ASSERT_EQ(entry.entry.size(), 1u);
  EXPECT_EQ(std::get<TextFieldValue>(entry.entry.at(FieldAccessPath::subFormField("items", "r9", "qty"))).value(), "3");
  // A row without cells is valid and gives an empty entry.
  EXPECT_TRUE(FieldAssets::restoreDataForSubForm(SubFormRow{SubFormEntryType::add, "r", {}}).entry.empty());
}

}  // namespace
}  // namespace omcore
