/*
 * Checks how FieldValueParser carries a form record, given as JSON, over into a list of form
 * fields, and which JSON shapes each field kind refuses. Most tests send one field through
 * fvpRunOne, which puts the value under the field's link name and hands over to fvpRun; the result
 * is then read with getValue or typeCast. A refusal is checked with sharesStorageWith: the field
 * that comes out must still share storage with the one that went in, so an equal copy would not
 * pass. In the pass tests the case tables mark refusal with std::nullopt or an `unchanged` flag.
 * The last test runs a whole fixture record through a single pass.
 */
#include "omcore/form/definition/FieldValueParser.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/core/StringExtensions.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "testing/FormRecordFixture.h"

namespace omcore {
namespace {

FieldBase fvpBase(FieldType type, std::string linkName) {
  return FieldBase{.fieldType = type, .linkName = std::move(linkName)};
}

// Runs one pass over `fields` with the record `recordText` and gives the fields back.
std::vector<Field> fvpRun(std::vector<Field> fields, std::string_view recordText) {
  // The index is taken from `fields` before the next statement moves them into the parser; built
  // afterwards, it would be read from a moved-from vector.
  auto index = testing::formRecordFixtureIndex(fields);
  FieldValueParser parser(JSON::parse(recordText), std::move(index), std::move(fields));
  // The constructor only takes the record in; the values reach the fields during this call, so
  // getFields has to come after it.
  parser.iterateFields();
  return parser.getFields();
}

// One field, whose record value is `valueText` (JSON) under its own link name.
Field fvpRunOne(const Field& field, std::string_view valueText) {
  JSON record = JSON::object();
  // The value is parsed by itself first, so `valueText` must be a complete JSON text: a string
  // needs its own quotes, as in R"("12")", while a bare 12 is a number.
  record[field->linkName()] = JSON::parse(valueText);
  return fvpRun({field}, record.dump()).front();
}

// Falls back to a marker text when the field holds another kind of value, so a wrong kind shows up
// as a failed comparison with a readable message instead of an exception.
std::string fvpText(const Field& field) {
  // Kept in a named local because get_if returns a pointer into it; a pointer into a temporary
  // would dangle by the return statement.
  const InputValues value = getValue(field);
  const auto* text = std::get_if<InputValues::TextFieldValueCase>(&value.value);
  return text != nullptr ? text->fieldValue : "<no text>";
}

// Gives a default-constructed value when the field holds no single-select value, so callers should
// compare the choice list as well as the selection: a missing selection alone does not show that
// the kind was right.
SingleSelectChoiceFieldValue fvpSingle(const Field& field) {
  const InputValues value = getValue(field);
  const auto* single = std::get_if<InputValues::SingleSelectChoiceFieldValueCase>(&value.value);
  return single != nullptr ? single->fieldValue : SingleSelectChoiceFieldValue();
}

// The multi-select counterpart of fvpSingle, with the same fallback to a default-constructed
// value.
MultiSelectChoiceFieldValue fvpMulti(const Field& field) {
  const InputValues value = getValue(field);
  const auto* multi = std::get_if<InputValues::MultiSelectChoiceFieldValueCase>(&value.value);
  return multi != nullptr ? multi->fieldValue : MultiSelectChoiceFieldValue();
}

// Builds a dropdown that already knows and has selected "k1"/"One". Starting with a selection
// makes a cleared one visible, and starting with one known choice makes an appended choice visible
// as a second entry.
Field fvpDropdown(std::string linkName, bool lookup, bool fetchedAll) {
  DropdownField field(fvpBase(FieldType::dropdown, std::move(linkName)));
  field.isLookupField = lookup;
  field.fetchedAllChoices = fetchedAll;
  field.fieldValue = SingleSelectChoiceFieldValue({Choice::undecoded("k1", "One")}, Choice::undecoded("k1", "One"));
  // Set to false in both variants, whatever `fetchedAll` says. A dropdown case that expects an
  // appended choice therefore shows that fetchedAllChoices decides, not this flag.
  field.fieldValue.allChoicesLoaded = false;
  return field;
}

// Builds a checkbox field whose one known choice "k"/"W" is also selected, so that replacing the
// selection, clearing it and extending the choice list can each be told apart.
Field fvpCheckbox(std::string linkName, bool lookup, bool fetchedAll) {
  CheckboxField field(fvpBase(FieldType::checkbox, std::move(linkName)));
  field.isLookupField = lookup;
  field.fetchedAllChoices = fetchedAll;
  field.fieldValue = MultiSelectChoiceFieldValue({Choice::undecoded("k", "W")}, {Choice::undecoded("k", "W")}, {}, false);
  // As in fvpDropdown, held at false so that the append cases for checkboxes depend on
  // fetchedAllChoices alone.
  field.fieldValue.allChoicesLoaded = false;
  return field;
}

TEST(FieldValueParserLookups, IndexFieldTypeFieldAndSetFieldGoThroughTheLinkNameIndex) {
  const Field title = SingleLineField(fvpBase(FieldType::singleLine, "Title"));
  const Field cafe = SingleLineField(fvpBase(FieldType::singleLine, "Caf\u00e9"));
  const Field agree = DecisionBox(fvpBase(FieldType::decisionBox, "Agree"));
  // The record is empty because this test runs no pass. "Broken" points at position 7 while there
  // are three fields, 0 to 2, to exercise an index entry that is out of range.
  FieldValueParser parser(JSONDictionary(), {{"Title", 0}, {"Caf\u00e9", 1}, {"Broken", 7}, {"Agree", 2}},
                          {title, cafe, agree});

  // Empty optionals stand for a name that finds no field. The presence of a field is not listed
  // separately, since getField must find one exactly when getIndex gives a position.
  struct Case {
    std::string linkName;
    std::optional<std::int64_t> index;
    std::optional<FieldType> type;
  };
  // Matching ignores differences of Unicode composition but not of case: "e" followed by a
  // combining acute finds the name stored with a single "é", while "title" does not find "Title".
  const std::vector<Case> cases = {
      {"Title", 0, FieldType::singleLine},
      {"Agree", 2, FieldType::decisionBox},
      {"Cafe\u0301", 1, FieldType::singleLine},  // canonically equivalent to the indexed name
      {"title", std::nullopt, std::nullopt},
      {"Broken", std::nullopt, std::nullopt},  // a position outside the fields names no field
      {"", std::nullopt, std::nullopt},
  };
  // getIndex itself must give nothing for "Broken", although the map has an entry for it, so
  // callers may use a returned position without checking the range again.
  for (const Case& c : cases) {
    EXPECT_EQ(parser.getIndex(c.linkName), c.index) << c.linkName;
    EXPECT_EQ(parser.getFieldType(c.linkName), c.type) << c.linkName;
    EXPECT_EQ(parser.getField(c.linkName).has_value(), c.index.has_value()) << c.linkName;
  }

  // setField stores any field at the named position, whatever its own link name; an unknown name
  // changes nothing.
  parser.setField("Title", agree);
  // This name is absent from the index, so the call must neither append a field nor overwrite one.
  parser.setField("Nowhere", title);
  ASSERT_EQ(parser.getFields().size(), 3u);
  // Positions 0 and 2 now both share storage with `agree`. The replacement went by the indexed
  // position, and the field's own link name "Agree" did not redirect it.
  EXPECT_TRUE(parser.getFields()[0].sharesStorageWith(agree));
  EXPECT_TRUE(parser.getFields()[1].sharesStorageWith(cafe));
  EXPECT_TRUE(parser.getFields()[2].sharesStorageWith(agree));

  // The field is called "Title" but the index is empty: lookups rely on the index handed in and do
  // not fall back on the fields' own link names.
  const FieldValueParser empty(JSONDictionary(), {}, {title});
  EXPECT_FALSE(empty.getIndex("Title").has_value());
}

// Covers the id/text form of a choice, where the id becomes the key and the text becomes the
// value. Both must be JSON strings; being present is not enough.
TEST(FieldValueParserLookups, ChoiceFromIdAndTextNeedsBothAsTextsAndDecodesThem) {
  struct Case {
    const char* object;
    std::optional<Choice> choice;
  };
  // An empty text still makes a choice, and an extra "key" member is ignored. A numeric id, a
  // missing member, the key/value form and an array that merely contains the words "id" and "text"
  // give nothing.
  const std::vector<Case> cases = {
      {R"({"id": "3", "text": "A &amp; B"})", Choice::undecoded("3", "A & B")},
      {R"({"id": "&lt;x&gt;", "text": "", "key": "k"})", Choice::undecoded("<x>", "")},
      {R"({"id": "3"})", std::nullopt},
      {R"({"text": "A"})", std::nullopt},
      {R"({"id": 3, "text": "A"})", std::nullopt},
      {R"({"key": "k", "value": "V"})", std::nullopt},
      {R"(["id", "text"])", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Choice> choice = FieldValueParser::getChoiceFrom(JSON::parse(c.object));
    // Has to be an ASSERT: the comparisons below dereference `c.choice` once `choice` is set,
    // which is valid only if both are present.
    ASSERT_EQ(choice.has_value(), c.choice.has_value()) << c.object;
    if (choice) {
      EXPECT_EQ(choice->key, c.choice->key) << c.object;
      EXPECT_EQ(choice->value, c.choice->value) << c.object;
    }
  }
}

// Each key in the first record comes close to naming a field without doing so: "Lead_ID" is the
// companion of "Lead" but arrives without it, and "title" differs from "Title" in case.
TEST(FieldValueParserPass, KeysThatNameNoFieldChangeNothing) {
  const Field lead = CRMField(fvpBase(FieldType::crm, "Lead"));
  const Field title = SingleLineField(fvpBase(FieldType::singleLine, "Title"));
  const std::vector<Field> fields =
      fvpRun({lead, title}, R"({"Lead_ID": "77", "Other": "x", "title": "case differs", "ID": "1"})");
  EXPECT_TRUE(fields[0].sharesStorageWith(lead));
  EXPECT_TRUE(fields[1].sharesStorageWith(title));

  // A record that is no object has no values.
  FieldValueParser parser(JSON::parse(R"(["Title"])"), {{"Title", 0}}, {title});
  parser.iterateFields();
  EXPECT_TRUE(parser.getFields()[0].sharesStorageWith(title));
}

// Text kinds store the JSON string as it stands, without decoding entities, unlike choices: "A
// &amp; B" stays in its encoded form. Any other JSON type is refused rather than converted, so the
// number 12 is ignored where the text "12" is taken.
TEST(FieldValueParserPass, TextKindsTakeJSONTextsOnlyAndKeepThemAsPreviousValue) {
  struct Case {
    std::string name;
    Field field;
    const char* value;
    std::optional<std::string> text;  // nothing: the field stays as it was
    // Read only for cases that have a `text`; for the refused ones the loop continues before
    // reaching it.
    std::string previous;
  };
  const std::vector<Case> cases = {
      {"number text", NumberField(fvpBase(FieldType::number, "f")), R"("12")", "12", "12"},
      {"number as JSON number", NumberField(fvpBase(FieldType::number, "f")), "12", std::nullopt, ""},
      {"entities stay", SingleLineField(fvpBase(FieldType::singleLine, "f")), R"("A &amp; B")", "A &amp; B", "A &amp; B"},
      {"null", SingleLineField(fvpBase(FieldType::singleLine, "f")), "null", std::nullopt, ""},
      {"boolean", EmailField(fvpBase(FieldType::email, "f")), "true", std::nullopt, ""},
      {"object", MultiLineField(fvpBase(FieldType::multiLine, "f")), R"({"value": "x"})", std::nullopt, ""},
      {"date", DateField(fvpBase(FieldType::date, "f")), R"("14-Dec-2026")", "14-Dec-2026", "14-Dec-2026"},
      {"time", TimeField(fvpBase(FieldType::time, "f")), R"("09:30")", "09:30", "09:30"},
      {"rich text", RichTextField(fvpBase(FieldType::richText, "f")), R"("<p>x</p>")", "<p>x</p>", "<p>x</p>"},
      {"auto-number takes no text", AutoNumberField(fvpBase(FieldType::autoNumber, "f")), R"("5")", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const Field result = fvpRunOne(c.field, c.value);
    if (!c.text) {
      EXPECT_TRUE(result.sharesStorageWith(c.field)) << c.name;
      continue;
    }
    EXPECT_EQ(fvpText(result), *c.text) << c.name;
    // After a pass the previous value equals the new one, so a value that has just been loaded
    // does not differ from what counts as the earlier value.
    EXPECT_EQ(getPreviousValue(result), c.previous) << c.name;
  }
}

// Any JSON string sets the flag, but only the exact lower-case "true" sets it to true; "True" and
// "1" as texts therefore switch a set box off. Numbers, null, arrays and objects leave the box
// alone.
TEST(FieldValueParserPass, DecisionIsAJSONBooleanOrTheTextTrue) {
  struct Case {
    const char* value;
    std::optional<bool> flag;  // nothing: unchanged
  };
  const std::vector<Case> cases = {{R"("true")", true},     {R"("True")", false},   {R"("1")", false},
                                   {R"("no")", false},      {"true", true},         {"false", false},
                                   {"1", std::nullopt},     {"0", std::nullopt},    {"null", std::nullopt},
                                   {"[true]", std::nullopt}, {R"({"value": true})", std::nullopt}};
  // Both starting states are needed. From false alone, a refused value and one read as false would
  // look the same; from true, "no" must give false while 1 must leave true.
  for (const bool initial : {false, true}) {
    DecisionBox box(fvpBase(FieldType::decisionBox, "Agree"));
    box.fieldValue.value = initial;
    // The Field is made after the starting flag is set, so that it holds the configured box, and
    // it is kept so that storage can be compared against it.
    const Field field = box;
    for (const Case& c : cases) {
      const Field result = fvpRunOne(field, c.value);
      // For a refused value the expected flag falls back to the starting state.
      EXPECT_EQ(result.typeCast<DecisionBox>()->fieldValue.value, c.flag.value_or(initial)) << c.value;
      if (!c.flag) {
        EXPECT_TRUE(result.sharesStorageWith(field)) << c.value;
      }
    }
  }
}

// The dial code and the number must both be JSON strings inside an object; if either is missing or
// of another type, the phone field is not touched at all.
TEST(FieldValueParserPass, PhoneDropsALeadingDialCodeFromTheNumber) {
  struct Case {
    const char* value;
    std::optional<std::string> country;
    std::string number;
  };
  // Only the exact prefix is cut: "+91 98400" loses "+91" and keeps the leading space, giving "
  // 98400". "015112345678" does not begin with "+49" and is kept whole, with the country still set
  // to "+49".
  const std::vector<Case> cases = {
      {R"({"dial_code": "+91", "value": "+91 98400"})", "+91", " 98400"},
      {R"({"dial_code": "+91", "value": "+919840012345"})", "+91", "9840012345"},
      {R"({"dial_code": "+49", "value": "015112345678"})", "+49", "015112345678"},
      {R"({"value": "+91 98400"})", std::nullopt, ""},
      {R"({"dial_code": "+91"})", std::nullopt, ""},
      {R"({"dial_code": 91, "value": "98400"})", std::nullopt, ""},
      {R"("+91 98400")", std::nullopt, ""},
  };
  const Field phone = PhoneNumberField(fvpBase(FieldType::phoneNumber, "Phone"));
  for (const Case& c : cases) {
    const Field result = fvpRunOne(phone, c.value);
    if (!c.country) {
      EXPECT_TRUE(result.sharesStorageWith(phone)) << c.value;
      continue;
    }
    const auto* typed = result.typeCast<PhoneNumberField>();
    EXPECT_EQ(typed->numberFieldValue.value(), c.number) << c.value;
    // The dial code ends up as the value of the selected country choice. The ASSERT guards the
    // dereference on the next line.
    ASSERT_TRUE(typed->countryFieldValue.selectedChoice.has_value()) << c.value;
    EXPECT_EQ(typed->countryFieldValue.selectedChoice->value, *c.country) << c.value;
  }
}

// An object may leave out any part, and each absent part becomes an empty text. A string is
// accepted only as an anchor: href gives the url, the title attribute the title, and the inner
// text the link name.
TEST(FieldValueParserPass, UrlTakesAnObjectOfPartsOrAnAnchorText) {
  struct Case {
    const char* value;
    std::optional<std::array<std::string, 3>> parts;  // url, title, link name
  };
  const std::vector<Case> cases = {
      {R"({})", std::array<std::string, 3>{"", "", ""}},
      {R"({"url": "https://a.example", "title": "T", "link_name": "N"})",
       std::array<std::string, 3>{"https://a.example", "T", "N"}},
      {R"({"url": "https://a.example"})", std::array<std::string, 3>{"https://a.example", "", ""}},
      {R"("<a href='https://b.example' title='Bee'>x</a>")", std::array<std::string, 3>{"https://b.example", "Bee", "x"}},
      {R"("https://plain.example")", std::nullopt},
      {R"({"url": 5})", std::nullopt},
      {"5", std::nullopt},
  };
  UrlField url(fvpBase(FieldType::url, "Site"));
  // The starting url shows that "{}" really writes: it must replace the old address with an empty
  // text, while a refused value such as {"url": 5} must keep the field with the old address.
  url.urlFieldValue = TextFieldValue("https://old.example");
  const Field field = url;
  for (const Case& c : cases) {
    const Field result = fvpRunOne(field, c.value);
    if (!c.parts) {
      EXPECT_TRUE(result.sharesStorageWith(field)) << c.value;
      continue;
    }
    const auto* typed = result.typeCast<UrlField>();
    EXPECT_EQ(typed->urlFieldValue.value(), (*c.parts)[0]) << c.value;
    EXPECT_EQ(typed->titleFieldValue.value(), (*c.parts)[1]) << c.value;
    EXPECT_EQ(typed->linkNameFieldValue.value(), (*c.parts)[2]) << c.value;
  }
}

TEST(FieldValueParserPass, ImageTakesItsTitleFromLinkAndItsLinkFromTitle) {
  // The record reply carries an image's title under "link" and its link under "title".
  const Field image = ImageField(fvpBase(FieldType::image, "Photo"));
  // "title" and "link" carry different texts, "t" and "l", so that an uncrossed assignment would
  // fail the checks below.
  const Field result = fvpRunOne(image, R"({"src_text": "/files/s/photo.jpg", "title": "t", "link": "l"})");
  const auto* typed = result.typeCast<ImageField>();
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->imageFieldValue.sourcePath(), std::optional<std::string>("/files/s/photo.jpg"));
  EXPECT_EQ(typed->imageFieldValue.fileName, std::optional<std::string>("photo.jpg"));
  EXPECT_EQ(typed->imageFieldValue.title, std::optional<std::string>("l"));
  EXPECT_EQ(typed->imageFieldValue.link, std::optional<std::string>("t"));
  // The image's parts are repeated in the field's separate text values: title in titleFieldValue,
  // link in linkNameFieldValue and the source path in urlFieldValue. A change to one side has to
  // be carried to the other.
  EXPECT_EQ(typed->titleFieldValue.value(), "l");
  EXPECT_EQ(typed->linkNameFieldValue.value(), "t");
  EXPECT_EQ(typed->urlFieldValue.value(), "/files/s/photo.jpg");

  // "src_text" is enough by itself. Missing keys leave title and link as empty optionals, not as
  // empty strings.
  const Field onlyPath = fvpRunOne(image, R"({"src_text": "/p.png"})");
  EXPECT_FALSE(onlyPath.typeCast<ImageField>()->imageFieldValue.title.has_value());
  EXPECT_FALSE(onlyPath.typeCast<ImageField>()->imageFieldValue.link.has_value());
  // The crossing also holds when one key is missing: a lone "title" fills the link and leaves the
  // title unset.
  const Field onlyTitleKey = fvpRunOne(image, R"({"src_text": "/p.png", "title": "t"})");
  EXPECT_FALSE(onlyTitleKey.typeCast<ImageField>()->imageFieldValue.title.has_value());
  EXPECT_EQ(onlyTitleKey.typeCast<ImageField>()->imageFieldValue.link, std::optional<std::string>("t"));

  // The path must be a string inside an object; a bare path string, which the other media kinds
  // accept, is refused for images.
  for (const char* unreadable : {R"("/p.png")", R"({"src_text": 1})", "null", "[]"}) {
    EXPECT_TRUE(fvpRunOne(image, unreadable).sharesStorageWith(image)) << unreadable;
  }
}

// These kinds take a bare path string, the reverse of images. The full path is kept as the source,
// while the file name loses its leading part up to the first underscore only: "1638_report_v2.pdf"
// becomes "report_v2.pdf", with the second underscore intact.
TEST(FieldValueParserPass, MediaKindsTakeTheServerPathWithTheUploadPrefixOffTheName) {
  const std::vector<Field> fields = {FileUploadField(fvpBase(FieldType::fileUpload, "f")),
                                     SignatureField(fvpBase(FieldType::signature, "f")),
                                     AudioField(fvpBase(FieldType::audio, "f")),
                                     VideoField(fvpBase(FieldType::video, "f"))};
  for (const Field& field : fields) {
    const Field result = fvpRunOne(field, R"("/files/1638_report_v2.pdf")");
    const InputValues value = getValue(result);
    const auto* media = std::get_if<InputValues::MediaFieldValueCase>(&value.value);
    ASSERT_NE(media, nullptr) << rawValue(field->fieldType());
    EXPECT_EQ(media->fieldValue.sourcePath(), std::optional<std::string>("/files/1638_report_v2.pdf"));
    EXPECT_EQ(media->fieldValue.fileName, std::optional<std::string>("report_v2.pdf"));
    // A pass records where the file is and loads no content, so the data must stay unset.
    EXPECT_FALSE(media->fieldValue.fileData.has_value());
    EXPECT_TRUE(fvpRunOne(field, "12").sharesStorageWith(field));
    EXPECT_TRUE(fvpRunOne(field, R"({"src_text": "/x"})").sharesStorageWith(field));
  }
  // A media type code on a field that holds no media value is left alone.
  const Field mislabelled = SingleLineField(fvpBase(FieldType::audio, "f"));
  EXPECT_TRUE(fvpRunOne(mislabelled, R"("/files/1_a.m4a")").sharesStorageWith(mislabelled));
}

// Checks three things together: which pair of keys is read, whether an unreadable value clears or
// is ignored, and whether a new choice joins the known list. Lookups, integrations and user fields
// read id/text; other dropdowns and radios read key/value.
TEST(FieldValueParserPass, SingleChoicesByLookupAndKind) {
  struct Case {
    std::string name;
    Field field;
    const char* value;
    // When true, `selected` and `choices` are not read; the field must keep its storage.
    bool unchanged;
    std::optional<Choice> selected;
    std::vector<Choice> choices;
  };
  const Choice one = Choice::undecoded("k1", "One");
  const Choice nine = Choice::undecoded("k9", "Nine");
  // Neither this field nor the user field below sets fetchedAllChoices, yet integration must
  // append a new choice and user must not. The append rule therefore differs by kind and cannot be
  // shared with dropdowns.
  IntegrationField integration(fvpBase(FieldType::integration, "f"));
  integration.fieldValue = SingleSelectChoiceFieldValue({one}, std::nullopt);
  UserSingleSelectField user(fvpBase(FieldType::usersSingleSelect, "f"));
  user.fieldValue = SingleSelectChoiceFieldValue({one}, std::nullopt);
  RadioField radio(fvpBase(FieldType::radio, "f"));
  radio.fetchedAllChoices = true;
  radio.fieldValue = SingleSelectChoiceFieldValue({one}, std::nullopt);
  // A value with the wrong keys has two outcomes. On a lookup dropdown, {"id": "3"} clears the
  // selection "k1" and keeps the list; on a non-lookup one, {"key": "k9"} changes nothing. A
  // lookup's new choice also stays out of the list even with fetchedAllChoices set, so the list
  // remains {one}.
  const std::vector<Case> cases = {
      {"all fetched: a new choice is appended", fvpDropdown("f", false, true), R"({"key": "k9", "value": "Nine"})",
       false, nine, {one, nine}},
      {"not all fetched: selected only", fvpDropdown("f", false, false), R"({"key": "k9", "value": "Nine"})", false,
       nine, {one}},
      {"a known choice is not appended twice", fvpDropdown("f", false, true), R"({"key": "k1", "value": "One"})",
       false, one, {one}},
      {"key and value are decoded", fvpDropdown("f", false, false), R"({"key": "a&amp;b", "value": "&lt;b&gt;"})",
       false, Choice::undecoded("a&b", "<b>"), {one}},
      {"only key", fvpDropdown("f", false, true), R"({"key": "k9"})", true, std::nullopt, {}},
      {"id and text on a non-lookup", fvpDropdown("f", false, true), R"({"id": "3", "text": "T"})", true,
       std::nullopt, {}},
      {"a number inside", fvpDropdown("f", false, true), R"({"key": "k9", "value": 9})", true, std::nullopt, {}},
      {"a text", fvpDropdown("f", false, true), R"("k9")", true, std::nullopt, {}},
      {"radio", radio, R"({"key": "k9", "value": "Nine"})", false, nine, {one, nine}},
      {"lookup id and text", fvpDropdown("f", true, true), R"({"id": "3", "text": "A &amp; B"})", false,
       Choice::undecoded("3", "A & B"), {one}},
      {"lookup without text clears", fvpDropdown("f", true, true), R"({"id": "3"})", false, std::nullopt, {one}},
      {"lookup given key and value clears", fvpDropdown("f", true, true), R"({"key": "k1", "value": "One"})", false,
       std::nullopt, {one}},
      {"integration appends with its own flag", integration, R"({"id": "T-9", "text": "Jam"})", false,
       Choice::undecoded("T-9", "Jam"), {one, Choice::undecoded("T-9", "Jam")}},
      {"integration without text", integration, R"({"id": "T-9"})", true, std::nullopt, {}},
      {"user is never appended", user, R"({"id": "u9", "text": "Zed"})", false, Choice::undecoded("u9", "Zed"), {one}},
      {"user without id", user, R"({"text": "Zed"})", true, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const Field result = fvpRunOne(c.field, c.value);
    if (c.unchanged) {
      EXPECT_TRUE(result.sharesStorageWith(c.field)) << c.name;
      continue;
    }
    const SingleSelectChoiceFieldValue value = fvpSingle(result);
    EXPECT_EQ(value.selectedChoice, c.selected) << c.name;
    EXPECT_EQ(value.choices, c.choices) << c.name;
  }
}

// The multi-select counterpart of the test above. An accepted list replaces the whole selection;
// it is not merged with the choices selected before.
TEST(FieldValueParserPass, MultipleChoicesByLookupAndKind) {
  struct Case {
    std::string name;
    Field field;
    const char* value;
    bool unchanged;
    std::vector<Choice> selected;
    std::vector<Choice> choices;
  };
  const Choice kw = Choice::undecoded("k", "W");
  const Choice a = Choice::undecoded("a", "A");
  const Choice kv = Choice::undecoded("k", "V");
  UserMultiSelectField usersLoaded(fvpBase(FieldType::usersMultiSelect, "f"));
  // Leaves allChoicesLoaded as the constructor sets it, so that only the copy below is marked as
  // partly loaded.
  usersLoaded.fieldValue = MultiSelectChoiceFieldValue({kw}, {}, {}, false);
  // The copy differs in this one flag. Its two cases must differ in whether "u1" is appended, so
  // user fields go by allChoicesLoaded where checkboxes go by fetchedAllChoices.
  UserMultiSelectField usersPartial = usersLoaded;
  usersPartial.fieldValue.allChoicesLoaded = false;
  MultiselectField multiselect(fvpBase(FieldType::multiselect, "f"));
  multiselect.fetchedAllChoices = true;
  multiselect.fieldValue = MultiSelectChoiceFieldValue({kw}, {}, {}, false);
  // An object that lacks a needed member is skipped, but an element that is no object rejects the
  // whole list. "Listed twice" gives the selection {a, a} but the list {kw, a}: duplicates are
  // removed from the list of choices only. "k"/"V" is added beside "k"/"W", so an equal key alone
  // does not make a choice known.
  const std::vector<Case> cases = {
      {"an element without value is dropped", fvpCheckbox("f", false, false),
       R"([{"key": "a", "value": "A"}, {"key": "b"}])", false, {a}, {kw}},
      {"all fetched: appended", fvpCheckbox("f", false, true), R"([{"key": "a", "value": "A"}, {"key": "b"}])", false,
       {a}, {kw, a}},
      {"listed twice, appended once", fvpCheckbox("f", false, true),
       R"([{"key": "a", "value": "A"}, {"key": "a", "value": "A"}])", false, {a, a}, {kw, a}},
      {"same key, other value: appended", multiselect, R"([{"key": "k", "value": "V"}])", false, {kv}, {kw, kv}},
      {"empty list clears", fvpCheckbox("f", false, true), "[]", false, {}, {kw}},
      {"lookup reads id and text", fvpCheckbox("f", true, true),
       R"([{"id": "1", "text": "X &amp; Y"}, {"key": "a", "value": "A"}])", false, {Choice::undecoded("1", "X & Y")},
       {kw}},
      {"users appended when loaded", usersLoaded, R"([{"id": "u1", "text": "Ann"}])", false,
       {Choice::undecoded("u1", "Ann")}, {kw, Choice::undecoded("u1", "Ann")}},
      {"users not appended when partial", usersPartial, R"([{"id": "u1", "text": "Ann"}])", false,
       {Choice::undecoded("u1", "Ann")}, {kw}},
      {"an element that is no object", fvpCheckbox("f", false, true), R"([{"key": "a", "value": "A"}, "b"])", true,
       {}, {}},
      {"an object instead of a list", fvpCheckbox("f", false, true), R"({"key": "a", "value": "A"})", true, {}, {}},
  };
  for (const Case& c : cases) {
    const Field result = fvpRunOne(c.field, c.value);
    if (c.unchanged) {
      EXPECT_TRUE(result.sharesStorageWith(c.field)) << c.name;
      continue;
    }
    const MultiSelectChoiceFieldValue value = fvpMulti(result);
    // Vectors compare element by element, so the order counts too: selections follow the record,
    // and appended choices come after the known ones.
    EXPECT_EQ(value.selectedChoices, c.selected) << c.name;
    EXPECT_EQ(value.choices, c.choices) << c.name;
  }
}

// A CRM value is spread over two record keys, the link name and the link name with "_ID" added.
// Both must be strings; with either missing or of another type, nothing is set, not even the half
// that could be read.
TEST(FieldValueParserPass, CRMNeedsItsIdCompanionAsText) {
  struct Case {
    const char* record;
    std::optional<std::pair<std::string, std::string>> selected;  // value, id
  };
  const std::vector<Case> cases = {
      {R"({"deal": "Acme &amp; Co", "deal_ID": "77"})", std::pair<std::string, std::string>{"Acme &amp; Co", "77"}},
      {R"({"deal": "Acme"})", std::nullopt},
      {R"({"deal": "Acme", "deal_ID": 77})", std::nullopt},
      {R"({"deal": {"id": "77", "text": "Acme"}, "deal_ID": "77"})", std::nullopt},
      {R"({"deal_ID": "77"})", std::nullopt},
  };
  const Field crm = CRMField(fvpBase(FieldType::crm, "deal"));
  for (const Case& c : cases) {
    // Calls fvpRun directly, because fvpRunOne can put only one key into the record and this kind
    // needs two.
    const Field result = fvpRun({crm}, c.record).front();
    if (!c.selected) {
      EXPECT_TRUE(result.sharesStorageWith(crm)) << c.record;
      continue;
    }
    const auto& selected = result.typeCast<CRMField>()->selectedValue;
    ASSERT_TRUE(selected.has_value()) << c.record;
    // The value keeps its entities: "Acme &amp; Co" is compared in encoded form, as for text kinds
    // and unlike choices.
    EXPECT_EQ(selected->value, c.selected->first) << c.record;
    EXPECT_EQ(selected->id, c.selected->second) << c.record;
    EXPECT_TRUE(selected->keyValuePairs.empty());
  }
}

// The part is given an empty list of choices. A country found in a test therefore cannot have come
// from the part's own list.
SingleSelectChoiceSubField fvpChoicePart(SubFieldType type, std::string linkName, std::optional<Choice> selected) {
  SingleSelectChoiceSubField part;
  part.type = type;
  part.linkName = std::move(linkName);
  part.fieldValue = SingleSelectChoiceFieldValue({}, std::move(selected));
  return part;
}

// Leaves `type` at its default, since text parts are told apart here by their link name.
TextSubField fvpTextPart(std::string linkName) {
  TextSubField part;
  part.linkName = std::move(linkName);
  return part;
}

TEST(FieldValueParserPass, NamesAndAddressesSetEachPartByItsKind) {
  AddressField address(fvpBase(FieldType::address, "Address"));
  address.subFields = {fvpTextPart("address_line_1"),
                       fvpChoicePart(SubFieldType::country, "country", Choice::undecoded("fr", "France"))};
  const Field addressField = address;
  // A country part whose name has an "í" written as one code point.
  AddressField accented(fvpBase(FieldType::address, "Address"));
  // The hex escape ends at "s" only because "s" is not a hex digit; a letter from a to f in its
  // place would be read as part of the escape.
  accented.subFields = {fvpChoicePart(SubFieldType::country, "pa\xC3\xADs", Choice::undecoded("fr", "France"))};
  const Field accentedField = accented;
  NameField name(fvpBase(FieldType::name, "Name"));
  name.subFields = {fvpChoicePart(SubFieldType::prefix, "prefix", std::nullopt), fvpTextPart("first_name")};
  const Field nameField = name;

  // A case names one part to inspect. `choice` is compared if that part is a single-select and
  // `text` if it is a text, so the other member is left at a neutral value.
  struct Case {
    std::string name;
    Field field;
    const char* value;
    std::string part;
    std::optional<Choice> choice;  // the choice part's selection, or
    std::string text;              // the text part's text
  };
  // A country is found by name regardless of case and stored with its code and proper spelling:
  // "argentina" becomes "ar"/"Argentina". An unknown country leaves "France" selected. A prefix is
  // not looked up: its decoded text serves as both key and value, so "Dr&#46;" gives "Dr."/"Dr.".
  // Text parts are not decoded.
  const std::vector<Case> cases = {
      {"country by name, any case", addressField, R"({"country": "argentina"})", "country",
       Choice::undecoded("ar", "Argentina"), ""},
      {"unknown country keeps the selection", addressField, R"({"country": "Atlantis"})", "country",
       Choice::undecoded("fr", "France"), ""},
      {"text part, entities kept", addressField, R"({"address_line_1": "1 &amp; 2 Main St"})", "address_line_1",
       std::nullopt, "1 &amp; 2 Main St"},
      {"prefix decoded", nameField, R"({"prefix": "Dr&#46;"})", "prefix", Choice::undecoded("Dr.", "Dr."), ""},
      {"unknown part key beside a known one", nameField, R"({"middle": "X", "first_name": "Ada"})", "first_name",
       std::nullopt, "Ada"},
      {"part key canonically equal to the part's name", accentedField, "{\"pai\xCC\x81s\": \"argentina\"}",
       "pa\xC3\xADs", Choice::undecoded("ar", "Argentina"), ""},
  };
  for (const Case& c : cases) {
    const Field result = fvpRunOne(c.field, c.value);
    const auto* composite = result.typeCast<CompositeFieldProtocol>();
    ASSERT_NE(composite, nullptr) << c.name;
    bool found = false;
    for (const SubField& subField : composite->subFields) {
      // A byte-for-byte comparison, so the accented case also checks that the part keeps its own
      // spelling of the name instead of taking over the one from the record.
      if (subFieldProtocol(subField).linkName != c.part) continue;
      found = true;
      if (const auto* choice = std::get_if<SingleSelectChoiceSubField>(&subField)) {
        EXPECT_EQ(choice->fieldValue.selectedChoice, c.choice) << c.name;
      } else {
        EXPECT_EQ(std::get<TextSubField>(subField).fieldValue.value(), c.text) << c.name;
      }
    }
    // Without this check, a case whose part name matched nothing would pass without having
    // compared anything.
    EXPECT_TRUE(found) << c.name;
  }

  // Nothing the setter takes: the field stays as it was.
  EXPECT_TRUE(fvpRunOne(nameField, R"({"middle": "X"})").sharesStorageWith(nameField));
  // A known part with a number as its value counts as nothing taken, just like an unknown part, so
  // the field must not be replaced.
  EXPECT_TRUE(fvpRunOne(nameField, R"({"first_name": 1})").sharesStorageWith(nameField));
  EXPECT_TRUE(fvpRunOne(nameField, R"("Ada")").sharesStorageWith(nameField));
}

// When an object is given, "key" supplies the text and "value" is ignored: {"key": "surely",
// "value": "x"} gives "surely". An object without a string "key" is refused, even if it has a
// "value".
TEST(FieldValueParserPass, AIFieldsTakeATextOrTheKeyOfAnObject) {
  struct Case {
    const char* value;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {{R"("maybe")", "maybe"},
                                   {R"({"key": "surely", "value": "x"})", "surely"},
                                   {R"({"value": "x"})", std::nullopt},
                                   {R"({"key": 1})", std::nullopt},
                                   {"1", std::nullopt}};
  const Field quva = QuvaField(fvpBase(FieldType::quva, "Guess"));
  for (const Case& c : cases) {
    const Field result = fvpRunOne(quva, c.value);
    if (!c.text) {
      EXPECT_TRUE(result.sharesStorageWith(quva)) << c.value;
      continue;
    }
    EXPECT_EQ(result.typeCast<QuvaField>()->fieldValue.value(), *c.text) << c.value;
  }
}

// The line break inside this raw string is part of the text. It falls between two members, where
// JSON permits whitespace, so the string can be spliced into larger objects as it is.
constexpr const char* kFvpModel = R"({"model_id": 12, "model_name": "Chair", "model_file_key": "m/12",
  "thumbnail_file_key": "t/12", "model_file_url": "https://example.org/m/12"})";

// Tags depend on the model: without a model object, even well-formed tags are dropped. With one,
// the tags are read separately, so a bad annotation list does not cost the model.
TEST(FieldValueParserAR, ModelAndTagsOnlyFromAModelObject) {
  struct Case {
    std::string name;
    std::string object;
    bool model;
    std::vector<std::string> tagTitles;
  };
  // A tag with a title and a position, complete enough to be kept; the cases contrast it with one
  // that has no geometry.
  const std::string tag = R"({"title": "Leg", "geometry": {"position": {"x": 1, "y": 2, "z": 3}}})";
  // Two degrees of failure inside "annotation": the tag without geometry is skipped and "Leg"
  // stays, whereas the element 5, being no object, empties the whole list although "Leg" is valid.
  const std::vector<Case> cases = {
      {"model and tags", R"({"model": )" + std::string(kFvpModel) + R"(, "annotation": [)" + tag +
                              R"(, {"title": "no geometry"}]})",
       true, {"Leg"}},
      {"tags without model", R"({"annotation": [)" + tag + "]}", false, {}},
      {"model that is no object", R"({"model": "Chair", "annotation": [)" + tag + "]}", false, {}},
      {"annotation with a non-object element", R"({"model": )" + std::string(kFvpModel) +
                                                   R"(, "annotation": [)" + tag + ", 5]}",
       true, {}},
      {"empty object", "{}", false, {}},
  };
  for (const Case& c : cases) {
    const ARFieldValue value = FieldValueParser::parseARFieldValue(JSON::parse(c.object));
    EXPECT_EQ(value.model.has_value(), c.model) << c.name;
    std::vector<std::string> titles;
    for (const ARTag& arTag : value.annotation) titles.push_back(arTag.title);
    EXPECT_EQ(titles, c.tagTitles) << c.name;
    // Parsing fills in model and tags only. The remaining members must keep these neutral values
    // in every case, including the one with a complete model.
    EXPECT_FALSE(value.saturation.isSaturated) << c.name;
    EXPECT_TRUE(value.saturation.arLibrary.empty()) << c.name;
    EXPECT_FALSE(value.existingChoicesCleared) << c.name;
    EXPECT_TRUE(value.modifiedChoices.empty()) << c.name;
  }

  // In the pass, any object sets the value (an empty one without a model); other shapes do not.
  ARField ar(fvpBase(FieldType::ar, "Scene"));
  // An old model is in place so that the next check can see it go: an object without "model"
  // replaces the entire value and does not merge into it.
  ar.fieldValue.model = ARModel{.id = 1, .name = "Old"};
  const Field field = ar;
  EXPECT_FALSE(fvpRunOne(field, R"({"annotation": []})").typeCast<ARField>()->fieldValue.model.has_value());
  EXPECT_EQ(fvpRunOne(field, std::string(R"({"model": )") + kFvpModel + "}").typeCast<ARField>()->fieldValue.model->name,
            "Chair");
  EXPECT_TRUE(fvpRunOne(field, R"("")").sharesStorageWith(field));
}

// Makes a subform with the given template fields and rows whose ids are numbered from zero; for
// two rows they are "old0" and "old1". The recognisable ids let a test tell rows that were there
// before from rows out of the record.
Field fvpSubForm(std::vector<Field> templateFields, int existingRows) {
  SubFormField subForm(fvpBase(FieldType::subForm, "Items"));
  subForm.fields = std::move(templateFields);
  for (int row = 0; row < existingRows; ++row) {
    subForm.appendEntry(SubFormEntry(SubFormEntryType::update, "old" + std::to_string(row), {}, {}, {}));
  }
  return subForm;
}

TEST(FieldValueParserPass, SubformRowsComeAfterTheRowsAlreadyThere) {
  const Field subForm = fvpSubForm({SingleLineField(fvpBase(FieldType::singleLine, "Item"))}, 1);
  struct Case {
    const char* value;
    std::optional<std::vector<std::string>> ids;  // nothing: unchanged
  };
  // An empty list keeps "old0", in contrast to multiple choices, where an empty list clears. A row
  // needs a string "ID" but no other values: 7 as an ID drops that row alone, while the element
  // "r2", being no object, rejects the whole list including the valid "r1".
  const std::vector<Case> cases = {
      {"[]", std::vector<std::string>{"old0"}},
      {R"([{"ID": "r1", "Item": "Bolt"}, {"ID": "r2"}])", std::vector<std::string>{"old0", "r1", "r2"}},
      {R"([{"ID": 7, "Item": "Bolt"}, {"ID": "r2"}])", std::vector<std::string>{"old0", "r2"}},
      {R"([{"ID": "r1"}, "r2"])", std::nullopt},
      {R"({"ID": "r1"})", std::nullopt},
      {R"("r1")", std::nullopt},
  };
  for (const Case& c : cases) {
    const Field result = fvpRunOne(subForm, c.value);
    if (!c.ids) {
      EXPECT_TRUE(result.sharesStorageWith(subForm)) << c.value;
      continue;
    }
    std::vector<std::string> ids;
    for (const SubFormEntry& entry : result.typeCast<SubFormField>()->getEntries()) ids.push_back(entry.entryId);
    EXPECT_EQ(ids, *c.ids) << c.value;
    // Entries and their indices must grow together; a row added to one and not to the other would
    // be caught here.
    EXPECT_EQ(result.typeCast<SubFormField>()->getEntryIndices().size(), c.ids->size()) << c.value;
  }
}

TEST(FieldValueParserFixture, EveryKindOfTheRecordReachesItsField) {
  std::vector<Field> fields = testing::formRecordFixtureFields();
  // Copied before `fields` is moved into the parser. The copies share storage with the originals,
  // which is what the comparison at the end of the test relies on.
  const std::vector<Field> before = fields;
  auto index = testing::formRecordFixtureIndex(fields);
  FieldValueParser parser(JSON::parse(testing::kFormRecordFixtureRecord), std::move(index), std::move(fields));
  parser.iterateFields();
  // Looks a field up by link name and reports a missing one. It uses EXPECT because ASSERT returns
  // without a value and cannot be used in a function that returns one; the blank field keeps the
  // empty optional from being dereferenced.
  const auto field = [&](std::string_view linkName) {
    const auto found = parser.getField(linkName);
    EXPECT_TRUE(found.has_value()) << linkName;
    return found.value_or(Field(SingleLineField()));
  };

  // Even the numeric kinds are compared as texts: "99.90" keeps its trailing zero, which a
  // conversion to a number would lose. "Body" still has its entity, while the choices further down
  // are expected decoded.
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"Title", "Quarterly review"}, {"Remarks", "Line one\nLine two"}, {"Email", "ann@example.org"},
      {"Body", "<p>Fish &amp; chips</p>"}, {"Qty", "12"}, {"Ratio", "0.25"}, {"Share", "40"}, {"Price", "99.90"},
      {"Day", "14-Dec-2026"}, {"Moment", "14-Dec-2026 09:30:00"}, {"Clock", "09:30"}, {"Total", "42"},
      {"Hint", "<i>changed</i>"}, {"Guess", "surely"}};
  for (const auto& [linkName, text] : texts) EXPECT_EQ(fvpText(field(linkName)), text) << linkName;

  EXPECT_EQ(fvpSingle(field("Status")).selectedChoice, Choice::undecoded("closed", "Closed"));
  EXPECT_EQ(fvpSingle(field("Priority")).selectedChoice, Choice::undecoded("2", "Low & slow"));
  EXPECT_EQ(fvpSingle(field("Customer")).selectedChoice, Choice::undecoded("3000000456", "Globex & Co"));
  EXPECT_EQ(fvpMulti(field("Tags")).selectedChoices,
            (std::vector<Choice>{Choice::undecoded("a", "A"), Choice::undecoded("c", "C")}));
  EXPECT_EQ(fvpMulti(field("Days")).selectedChoices, (std::vector<Choice>{Choice::undecoded("mon", "Monday")}));
  EXPECT_TRUE(field("Agree").typeCast<DecisionBox>()->fieldValue.value);
  EXPECT_EQ(fvpSingle(field("Owner")).selectedChoice, Choice::undecoded("u2", "Bob"));
  EXPECT_EQ(fvpMulti(field("Watchers")).selectedChoices.size(), 2u);
  EXPECT_EQ(fvpSingle(field("Ticket")).selectedChoice, Choice::undecoded("T-9", "Printer jam"));
  EXPECT_EQ(field("Lead").typeCast<CRMField>()->selectedValue->id, "4000000001");
  EXPECT_EQ(field("Phone").typeCast<PhoneNumberField>()->numberFieldValue.value(), "15112345678");
  EXPECT_EQ(field("Site").typeCast<UrlField>()->linkNameFieldValue.value(), "Read the docs");
  EXPECT_EQ(field("Photo").typeCast<ImageField>()->imageFieldValue.title, std::optional<std::string>("Front view"));
  EXPECT_EQ(field("Photo").typeCast<ImageField>()->imageFieldValue.link, std::optional<std::string>("https://example.org/p"));
  for (const char* media : {"Upload", "Sign", "Voice", "Clip"}) {
    const InputValues value = getValue(field(media));
    // Stops before std::get, which would throw if the field held another kind of value.
    ASSERT_TRUE(std::holds_alternative<InputValues::MediaFieldValueCase>(value.value)) << media;
    EXPECT_TRUE(std::get<InputValues::MediaFieldValueCase>(value.value).fieldValue.sourcePath()->starts_with("/files/"));
  }
  // The lambda returns a temporary Field, so this reference stays valid only because the parser
  // still holds the same storage. Do not replace the field or run another pass before its last
  // use; the same goes for the pointers taken below.
  const ARFieldValue& scene = field("Scene").typeCast<ARField>()->fieldValue;
  EXPECT_EQ(scene.model->name, "Chair");
  EXPECT_EQ(scene.annotation.size(), 1u);
  const auto* address = field("Address").typeCast<AddressField>();
  // Parts are reached by position here, so reordering the address or name parts in the fixture
  // breaks these checks. std::get also requires the part at that position to be of the expected
  // kind.
  EXPECT_EQ(std::get<SingleSelectChoiceSubField>(address->subFields[2]).fieldValue.selectedChoice,
            Choice::undecoded("de", "Germany"));
  const auto* name = field("Name").typeCast<NameField>();
  EXPECT_EQ(std::get<TextSubField>(name->subFields[2]).fieldValue.value(), "Hopper");

  const auto* items = field("Items").typeCast<SubFormField>();
  // An ASSERT, because the two lines after it index the entries directly.
  ASSERT_EQ(items->getEntriesCount(), 2);
  EXPECT_EQ(items->getEntries()[0].entryId, "r1");
  EXPECT_EQ(items->getEntries()[1].entryId, "r2");

  // The auto-number and the sections take nothing; no field moved or was added.
  ASSERT_EQ(parser.getFields().size(), before.size());
  for (std::size_t position = 0; position < before.size(); ++position) {
    EXPECT_EQ(parser.getFields()[position]->linkName(), before[position]->linkName());
    const FieldType type = before[position]->fieldType();
    if (type == FieldType::section || type == FieldType::autoNumber) {
      EXPECT_TRUE(parser.getFields()[position].sharesStorageWith(before[position])) << before[position]->linkName();
    }
  }
}

}  // namespace
}  // namespace omcore
