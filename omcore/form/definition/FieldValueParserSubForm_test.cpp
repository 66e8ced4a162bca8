/*
 * Feeds single sub-form rows to FieldValueParser as JSON and checks which cells come out, under
 * which paths and with which values. Small builders make a template sub-form called "Items", run
 * one row through getSubFormEntry and pick out a cell, so most tests are tables of row text
 * against expected cell. Each parse gives back two things: the row's entry, if it has one, and the
 * template sub-form, whose choice lists may have grown. Two tests run a whole record through
 * iterateFields instead, where the template grown by one row is what the next row starts from.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/definition/FieldValueParser.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/form/model/URLUtil.h"
#include "omcore/platform/Data.h"
#include "testing/FormRecordFixture.h"

namespace omcore {
namespace {

using FvpsPath = FieldAccessPath;

// The members not named here keep their defaults, so a test field carries no settings beyond its
// type and link name.
FieldBase fvpsBase(FieldType type, std::string linkName) {
  return FieldBase{.fieldType = type, .linkName = std::move(linkName)};
}

// The link name is fixed because cell paths start with it; the tests spell out "Items" when they
// look a cell up.
SubFormField fvpsSubForm(std::vector<Field> templateFields) {
  SubFormField subForm(fvpsBase(FieldType::subForm, "Items"));
  subForm.fields = std::move(templateFields);
  return subForm;
}

// The index is built from this sub-form's own columns, so keys are matched against exactly the
// template passed in. The result holds both the optional entry and the returned template, and
// tests of choice growth need the second part too.
FieldValueParser::SubFormEntryResult fvpsRow(const SubFormField& subForm, std::string_view row) {
  return FieldValueParser::getSubFormEntry(subForm, testing::formRecordFixtureIndex(subForm.fields),
                                           JSON::parse(row));
}

// The one cell a row with id "r" records for `field` given `valueText`, or nothing.
std::optional<FieldValue> fvpsCell(const Field& field, std::string_view valueText, std::string_view extra = "") {
  // A sub-form with this one column means that whatever cell appears must come from `field`.
  const SubFormField subForm = fvpsSubForm({field});
  // `extra` supplies sibling keys, such as the "deal_ID" that goes with a "deal" column. It is
  // parsed first, so the id and the value set below win over keys of the same name.
  JSON row = extra.empty() ? JSON::object() : JSON::parse(extra);
  row["ID"] = "r";
  // The value is JSON text, not plain text: `"12"` with its quotes is a string and `12` a number,
  // a difference several tests depend on.
  row[field->linkName()] = JSON::parse(valueText);
  const auto result = fvpsRow(subForm, row.dump());
  // ASSERT_TRUE would not compile here, since it returns void from a function that returns a
  // value. The expectation records the failure and the next line leaves before the empty optional
  // is read.
  EXPECT_TRUE(result.subFormEntry.has_value());
  if (!result.subFormEntry) return std::nullopt;
  const auto& cells = result.subFormEntry->entry;
  const auto found = cells.find(FvpsPath::subFormField("Items", "r", field->linkName()));
  if (found == cells.end()) {
    // "No cell" has to mean an empty row, not a value stored under some other path. For that
    // reason a name or address field, whose parts have paths of their own, cannot be tested
    // through this helper.
    EXPECT_TRUE(cells.empty()) << valueText;
    return std::nullopt;
  }
  return found->second;
}

// The template starts with the one choice k1 and no selection. The two arguments decide whether a
// choice first seen in a row is added to it: that takes fetchedAll without lookup.
Field fvpsDropdown(bool lookup, bool fetchedAll) {
  DropdownField field(fvpsBase(FieldType::dropdown, "Kind"));
  field.isLookupField = lookup;
  field.fetchedAllChoices = fetchedAll;
  field.fieldValue = SingleSelectChoiceFieldValue({Choice::undecoded("k1", "One")}, std::nullopt);
  // Turned off so that growth in the dropdown cases cannot be owed to the value's own flag, only
  // to the two flags on the field.
  field.fieldValue.allChoicesLoaded = false;
  return field;
}

// An id that is missing, a number, null or a list yields no entry at all. The template has a
// column that is itself called "ID", which shows that the key is read as the row's id and does not
// become a cell.
TEST(FieldValueParserSubForm, RowsWithoutATextIdGiveNoRowAndChangeNothing) {
  const SubFormField subForm = fvpsSubForm({SingleLineField(fvpsBase(FieldType::singleLine, "Item")),
                                            SingleLineField(fvpsBase(FieldType::singleLine, "ID"))});
  for (const char* row : {R"({"Item": "Bolt"})", R"({"ID": 7, "Item": "Bolt"})", R"({"ID": null})",
                          R"({"ID": ["r1"]})"}) {
    const auto result = fvpsRow(subForm, row);
    EXPECT_FALSE(result.subFormEntry.has_value()) << row;
    // Stops the loop before the index below could run past the end.
    ASSERT_EQ(result.mutatedSubFormField.fields.size(), 2u);
    // Stricter than comparing values: the field must still be the same stored object, not an equal
    // copy.
    EXPECT_TRUE(result.mutatedSubFormField.fields[0].sharesStorageWith(subForm.fields[0])) << row;
  }

  // Rows that do give an entry. An empty string is still text and so a valid id, and keys without
  // a column, here "Other" and "Item_ID", are dropped.
  struct Case {
    const char* row;
    std::string id;
    std::vector<FvpsPath> cells;
  };
  const std::vector<Case> cases = {
      {R"({"ID": "r1"})", "r1", {}},
      {R"({"ID": ""})", "", {}},
      {R"({"ID": "r2", "Item": "Bolt", "Other": "x", "Item_ID": "9"})", "r2", {FvpsPath::subFormField("Items", "r2", "Item")}},
  };
  for (const Case& c : cases) {
    const auto result = fvpsRow(subForm, c.row);
    ASSERT_TRUE(result.subFormEntry.has_value()) << c.row;
    const SubFormEntry& entry = *result.subFormEntry;
    EXPECT_EQ(entry.entryType, SubFormEntryType::update) << c.row;
    EXPECT_EQ(entry.entryId, c.id) << c.row;
    // Equal sizes together with the lookups below prove that the three maps hold exactly the
    // expected paths, with nothing extra in any of them.
    EXPECT_EQ(entry.entry.size(), c.cells.size()) << c.row;
    EXPECT_EQ(entry.entryFieldsHiddenInfo.size(), c.cells.size()) << c.row;
    EXPECT_EQ(entry.entryFieldsDisabledInfo.size(), c.cells.size()) << c.row;
    for (const FvpsPath& path : c.cells) {
      EXPECT_TRUE(entry.entry.contains(path)) << c.row;
      // at() throws when the path is missing, so this checks both that the flag was recorded and
      // that it starts as false.
      EXPECT_EQ(entry.entryFieldsHiddenInfo.at(path), false) << c.row;
      EXPECT_EQ(entry.entryFieldsDisabledInfo.at(path), false) << c.row;
    }
  }
}

// These kinds end up as a text cell, and only when the JSON has the expected shape. A number field
// takes the string "12" but records nothing for the bare number 12.
TEST(FieldValueParserSubForm, PlainCellsByKind) {
  struct Case {
    std::string name;
    Field field;
    const char* value;
    std::optional<std::string> text;  // the text cell, or nothing
  };
  // Text is stored as it was sent: "&amp;" is not decoded, and a phone value keeps the "+91" it
  // already contains instead of having dial_code put in front again.
  const std::vector<Case> cases = {
      {"entities stay", SingleLineField(fvpsBase(FieldType::singleLine, "c")), R"("A &amp; B")", "A &amp; B"},
      {"number", NumberField(fvpsBase(FieldType::number, "c")), R"("12")", "12"},
      {"JSON number", NumberField(fvpsBase(FieldType::number, "c")), "12", std::nullopt},
      {"null", SingleLineField(fvpsBase(FieldType::singleLine, "c")), "null", std::nullopt},
      {"auto-number", AutoNumberField(fvpsBase(FieldType::autoNumber, "c")), R"("7")", "7"},
      {"phone keeps its dial code", PhoneNumberField(fvpsBase(FieldType::phoneNumber, "c")),
       R"({"dial_code": "+91", "value": "+91 98400"})", "+91 98400"},
      {"phone without value", PhoneNumberField(fvpsBase(FieldType::phoneNumber, "c")), R"({"dial_code": "+91"})",
       std::nullopt},
      {"AI text", QuvaField(fvpsBase(FieldType::quva, "c")), R"("maybe")", "maybe"},
      {"AI key", QuvaField(fvpsBase(FieldType::quva, "c")), R"({"key": "k"})", "k"},
      {"AI without key", QuvaField(fvpsBase(FieldType::quva, "c")), R"({"value": "v"})", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<FieldValue> cell = fvpsCell(c.field, c.value);
    if (!c.text) {
      EXPECT_FALSE(cell.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(cell.has_value()) << c.name;
    // std::get throws if the cell holds another kind of value, so the kind is tested along with
    // the text.
    const auto& text = std::get<TextFieldValue>(*cell);
    EXPECT_EQ(text, TextFieldValue(*c.text)) << c.name;  // no previous or remembered text
  }
}

// Three outcomes have to be told apart: true, false and no cell. Text other than exactly "true"
// still records a cell, holding false, so "True" and "yes" are false; a number, null or list
// records none.
TEST(FieldValueParserSubForm, DecisionCellIsAJSONBooleanOrTheTextTrue) {
  const Field box = DecisionBox(fvpsBase(FieldType::decisionBox, "Done"));
  struct Case {
    const char* value;
    std::optional<bool> flag;
  };
  const std::vector<Case> cases = {{R"("true")", true}, {R"("True")", false},   {R"("1")", false},
                                   {R"("yes")", false}, {"true", true},         {"false", false},
                                   {"1", std::nullopt}, {"null", std::nullopt}, {"[true]", std::nullopt}};
  for (const Case& c : cases) {
    const std::optional<FieldValue> cell = fvpsCell(box, c.value);
    // Both sides agree on presence before either is read, which makes the dereference of c.flag
    // below valid.
    ASSERT_EQ(cell.has_value(), c.flag.has_value()) << c.value;
    if (cell) {
      EXPECT_EQ(std::get<DecisionFieldValue>(*cell).value, *c.flag) << c.value;
    }
  }
}

// The cell is a text cell holding finished HTML, so the parts must be escaped when it is built. An
// empty string or an empty object still gives an anchor with empty parts, while other text, or an
// address that is not a string, gives no cell.
TEST(FieldValueParserSubForm, UrlCellIsAnAnchorWithEachPartEscapedForItsPlace) {
  const Field url = UrlField(fvpsBase(FieldType::url, "Link"));
  struct Case {
    const char* value;
    std::optional<std::string> anchor;
  };
  // The script row uses the raw string delimiter j because its text contains `)"` after alert(1),
  // which would end a plain R"( literal early. In that row the address is emptied while title and
  // name are kept in escaped form.
  const std::vector<Case> cases = {
      {R"({"url": "https://u.example", "title": "t", "link_name": "n"})",
       "<a href='https://u.example' title='t' target='_blank'>n</a>"},
      {R"({"url": "https://u.example"})", "<a href='https://u.example' title='' target='_blank'></a>"},
      {R"("")", "<a href='' title='' target='_blank'></a>"},
      {R"({})", "<a href='' title='' target='_blank'></a>"},
      // Other users' texts cannot leave their attribute or add markup, nor link to script.
      {R"j({"url": "javascript:alert(1)", "title": "x' onmouseover='y", "link_name": "<img src=x>"})j",
       "<a href='' title='x&#39; onmouseover=&#39;y' target='_blank'>&lt;img src=x&gt;</a>"},
      {R"({"url": "https://u.example/?a=1&b=2", "title": "Fish & chips"})",
       "<a href='https://u.example/?a=1&amp;b=2' title='Fish &amp; chips' target='_blank'></a>"},
      {R"("x")", std::nullopt},
      {R"({"url": 1})", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<FieldValue> cell = fvpsCell(url, c.value);
    ASSERT_EQ(cell.has_value(), c.anchor.has_value()) << c.value;
    if (!cell) continue;
    EXPECT_EQ(std::get<TextFieldValue>(*cell).value(), *c.anchor) << c.value;
    // What the row holds reads back as the parts it was given (an unsafe address as none).
    EXPECT_TRUE(URLUtil::url(std::get<TextFieldValue>(*cell).value()).has_value()) << c.value;
  }
}

// Four kinds whose cells are built from objects, paths or sibling keys. What counts as empty, and
// what is refused, differs from kind to kind.
TEST(FieldValueParserSubForm, ImageMediaCRMAndARCells) {
  const Field image = ImageField(fvpsBase(FieldType::image, "Pic"));
  const std::optional<FieldValue> pic = fvpsCell(image, R"({"src_text": "p/q.png", "title": "t", "link": "l"})");
  ASSERT_TRUE(pic.has_value());
  const auto& imageValue = std::get<ImageFieldValue>(*pic);
  EXPECT_EQ(imageValue.sourcePath(), std::optional<std::string>("p/q.png"));
  // Crosswise, as for a main-form image: "link" is the title, "title" the link.
  EXPECT_EQ(imageValue.title, std::optional<std::string>("l"));
  EXPECT_EQ(imageValue.link, std::optional<std::string>("t"));
  const std::optional<FieldValue> emptyPic = fvpsCell(image, R"("")");
  ASSERT_TRUE(emptyPic.has_value());
  // Empty text clears the picture and so records a default value. Non-empty text, as in the next
  // check, is not taken for a path and records nothing.
  EXPECT_EQ(std::get<ImageFieldValue>(*emptyPic), ImageFieldValue());
  EXPECT_FALSE(fvpsCell(image, R"("p/q.png")").has_value());

  FileUploadField upload(fvpsBase(FieldType::fileUpload, "Doc"));
  // The template value has both bytes and a local path, so the checks can tell what a row replaces
  // (the path) from what it leaves alone (the bytes).
  upload.fieldValue = MediaFieldValue(Data{1, 2}, std::string("local/a.pdf"));
  const std::optional<FieldValue> doc = fvpsCell(upload, R"("/files/12_spec.pdf")");
  ASSERT_TRUE(doc.has_value());
  const auto& media = std::get<MediaFieldValue>(*doc);
  EXPECT_EQ(media.fileData, upload.fieldValue.fileData);  // the template's file data stays
  EXPECT_EQ(media.sourcePath(), std::optional<std::string>("/files/12_spec.pdf"));
  // The display name comes from the path: "/files/12_spec.pdf" loses its folder and the "12_" in
  // front, leaving "spec.pdf".
  EXPECT_EQ(media.fileName, std::optional<std::string>("spec.pdf"));
  EXPECT_FALSE(fvpsCell(upload, "12").has_value());
  EXPECT_FALSE(fvpsCell(upload, R"({"src_text": "/files/12_spec.pdf"})").has_value());

  // The link name matters here, because the record id of a plain text value is looked up under the
  // link name plus "_ID", that is "deal_ID".
  const Field crm = CRMField(fvpsBase(FieldType::crm, "deal"));
  struct CrmCase {
    const char* value;
    const char* extra;
    std::optional<std::pair<std::string, std::string>> record;  // value, id
  };
  // The two forms treat entities differently. A text value and its sibling id are kept as sent, so
  // "Acme &amp; Co" stays; an object's text is decoded, so "Init &amp; Co" becomes "Init & Co".
  // Without a text id, or without the text in the object form, there is no cell.
  const std::vector<CrmCase> crmCases = {
      {R"("Acme")", R"({"deal_ID": "77"})", std::pair<std::string, std::string>{"Acme", "77"}},
      {R"("Acme &amp; Co")", R"({"deal_ID": "7&amp;7"})", std::pair<std::string, std::string>{"Acme &amp; Co", "7&amp;7"}},
      {R"("Acme")", "", std::nullopt},
      {R"("Acme")", R"({"deal_ID": 77})", std::nullopt},
      {R"({"id": "78", "text": "Init &amp; Co"})", "", std::pair<std::string, std::string>{"Init & Co", "78"}},
      {R"({"id": "78"})", "", std::nullopt},
  };
  for (const CrmCase& c : crmCases) {
    const std::optional<FieldValue> cell = fvpsCell(crm, c.value, c.extra);
    ASSERT_EQ(cell.has_value(), c.record.has_value()) << c.value;
    if (!cell) continue;
    EXPECT_EQ(std::get<CRMFieldValue>(*cell).value, c.record->first) << c.value;
    EXPECT_EQ(std::get<CRMFieldValue>(*cell).id, c.record->second) << c.value;
  }

  const Field ar = ARField(fvpsBase(FieldType::ar, "Model"));
  const std::optional<FieldValue> emptyAR = fvpsCell(ar, R"("")");
  ASSERT_TRUE(emptyAR.has_value());
  // Empty text gives the same value as parsing an empty dictionary: a recorded cell without a
  // model. Other text is refused, as the last check shows.
  EXPECT_EQ(std::get<ARFieldValue>(*emptyAR), FieldValueParser::parseARFieldValue(JSONDictionary()));
  EXPECT_FALSE(std::get<ARFieldValue>(*emptyAR).model.has_value());
  EXPECT_TRUE(fvpsCell(ar, R"({"annotation": []})").has_value());
  EXPECT_FALSE(fvpsCell(ar, R"("model")").has_value());
}

// A selected choice and the list of known choices are separate. Selecting k9 with a template of k1
// gives a cell that selects k9 in each recorded case of that choice, but the list becomes k1, k9
// only where growth is allowed; otherwise the selection lies outside its own list.
TEST(FieldValueParserSubForm, SingleChoiceCellsAndTemplateGrowth) {
  const Choice one = Choice::undecoded("k1", "One");
  const Choice nine = Choice::undecoded("k9", "Nine");
  // This field and the user field below keep the default flag of their value, unlike the dropdown,
  // and the table shows that this is enough for them to grow.
  IntegrationField integration(fvpsBase(FieldType::integration, "Kind"));
  integration.fieldValue = SingleSelectChoiceFieldValue({one}, std::nullopt);
  UserSingleSelectField user(fvpsBase(FieldType::usersSingleSelect, "Kind"));
  user.fieldValue = SingleSelectChoiceFieldValue({one}, std::nullopt);
  // `recorded` tells a missing cell from a cell without a selection: empty text gives the second,
  // "abc" the first. Both have no `selected`.
  struct Case {
    std::string name;
    Field field;
    const char* value;
    bool recorded;
    std::optional<Choice> selected;
    std::vector<Choice> choices;   // of the cell
    std::vector<Choice> template_;  // of the returned template field
  };
  const std::vector<Case> cases = {
      {"new choice, all fetched", fvpsDropdown(false, true), R"({"key": "k9", "value": "Nine"})", true, nine,
       {one, nine}, {one, nine}},
      {"new choice, lookup", fvpsDropdown(true, true), R"({"key": "k9", "value": "Nine"})", true, nine, {one}, {one}},
      {"new choice, not all fetched", fvpsDropdown(false, false), R"({"key": "k9", "value": "Nine"})", true, nine,
       {one}, {one}},
      {"id and text, never appended", fvpsDropdown(false, true), R"({"id": "3", "text": "A &amp; B"})", true,
       Choice::undecoded("3", "A & B"), {one}, {one}},
      {"empty text: the template value", fvpsDropdown(false, true), R"("")", true, std::nullopt, {one}, {one}},
      {"other text", fvpsDropdown(false, true), R"("abc")", false, std::nullopt, {}, {one}},
      {"only key", fvpsDropdown(false, true), R"({"key": "k9"})", false, std::nullopt, {}, {one}},
      {"integration grows by its own flag", integration, R"({"key": "k9", "value": "Nine"})", true, nine,
       {one, nine}, {one, nine}},
      {"user grows by its own flag", user, R"({"id": "k9", "text": "Nine"})", true, nine, {one, nine}, {one, nine}},
      {"user needs id and text", user, R"({"key": "k9", "value": "Nine"})", false, std::nullopt, {}, {one}},
  };
  for (const Case& c : cases) {
    // The row is run directly instead of through fvpsCell, because the returned template is needed
    // as well as the cell.
    const SubFormField subForm = fvpsSubForm({c.field});
    JSON row = JSON::object();
    row["ID"] = "r";
    row["Kind"] = JSON::parse(c.value);
    const auto result = fvpsRow(subForm, row.dump());
    ASSERT_TRUE(result.subFormEntry.has_value()) << c.name;
    const auto& cells = result.subFormEntry->entry;
    const auto cell = cells.find(FvpsPath::subFormField("Items", "r", "Kind"));
    ASSERT_EQ(cell != cells.end(), c.recorded) << c.name;
    if (c.recorded) {
      const auto& value = std::get<SingleSelectChoiceFieldValue>(cell->second);
      EXPECT_EQ(value.selectedChoice, c.selected) << c.name;
      EXPECT_EQ(value.choices, c.choices) << c.name;
    }
    // The sub-form has one column, so index 0 is the field under test.
    const Field& templateField = result.mutatedSubFormField.fields[0];
    const InputValues templateValue = getValue(templateField);
    const auto& single = std::get<InputValues::SingleSelectChoiceFieldValueCase>(templateValue.value).fieldValue;
    EXPECT_EQ(single.choices, c.template_) << c.name;
    EXPECT_FALSE(single.selectedChoice.has_value()) << c.name;  // the row's selection stays in the row
    // One choice means that nothing was appended, and then the field must not have been copied
    // either. Where the list grew, storage is left unchecked.
    if (c.template_.size() == 1) {
      EXPECT_TRUE(templateField.sharesStorageWith(c.field)) << c.name;
    }
  }
}

// Rows are parsed in order, each against the template the previous one returned. Here the list
// goes from k1 to k1, k9 in r1, stays so in r2, and becomes k1, k9, k8 in r3.
TEST(FieldValueParserSubForm, AChoiceOneRowAddsIsKnownToTheNextRow) {
  FieldValueParser parser(JSON::parse(R"({"Items": [
      {"ID": "r1", "Kind": {"key": "k9", "value": "Nine"}},
      {"ID": "r2", "Kind": {"key": "k9", "value": "Nine"}},
      {"ID": "r3", "Kind": {"key": "k8", "value": "Eight"}}]})"),
                          {{"Items", 0}}, {Field(fvpsSubForm({fvpsDropdown(false, true)}))});
  // Has to run before the entries are read, since it is what turns the record into field values.
  parser.iterateFields();
  const auto* subForm = parser.getFields()[0].typeCast<SubFormField>();
  ASSERT_EQ(subForm->getEntriesCount(), 3);
  // The row's position and its id must belong together: the id is part of the path, so a
  // mismatched pair makes at() throw.
  const auto cellChoices = [&](int row, const char* id) {
    return std::get<SingleSelectChoiceFieldValue>(subForm->getEntries()[static_cast<std::size_t>(row)].entry.at(
                                                      FvpsPath::subFormField("Items", id, "Kind")))
        .choices.size();
  };
  // Still 2 although the template ends with 3: a cell keeps the list as it stood when its row was
  // parsed, and later growth does not reach back.
  EXPECT_EQ(cellChoices(0, "r1"), 2u);
  EXPECT_EQ(cellChoices(1, "r2"), 2u);  // started from the grown list: nothing appended twice
  EXPECT_EQ(cellChoices(2, "r3"), 3u);
  EXPECT_EQ(subForm->fields[0].typeCast<DropdownField>()->fieldValue.choices.size(), 3u);
}

// Selections are kept as listed, repeats included, while the list of choices takes each new one
// once. An item with neither pair of keys is skipped, but one with a value of the wrong type, such
// as the number 1, discards the whole cell.
TEST(FieldValueParserSubForm, MultipleChoiceCells) {
  const Choice a = Choice::undecoded("a", "A");
  const Choice b = Choice::undecoded("b", "B");
  // kw and kv share the key "k" and differ in value. They count as different choices, so a row
  // that selects kv adds it beside kw.
  const Choice kw = Choice::undecoded("k", "W");
  const Choice kv = Choice::undecoded("k", "V");
  // Builds a field that knows kw alone and selects nothing, with the value's own flag off as in
  // the dropdown helper.
  const auto multiselect = [&](bool lookup, bool fetchedAll) {
    MultiselectField field(fvpsBase(FieldType::multiselect, "Tags"));
    field.isLookupField = lookup;
    field.fetchedAllChoices = fetchedAll;
    field.fieldValue = MultiSelectChoiceFieldValue({kw}, {}, {}, false);
    field.fieldValue.allChoicesLoaded = false;
    return Field(field);
  };
  UserMultiSelectField users(fvpsBase(FieldType::usersMultiSelect, "Tags"));
  users.fieldValue = MultiSelectChoiceFieldValue({kw}, {}, {}, false);
  struct Case {
    std::string name;
    Field field;
    const char* value;
    bool recorded;
    std::vector<Choice> selected;
    std::vector<Choice> choices;
    // A count is enough here, because where a cell is recorded its list is compared in full.
    std::size_t templateChoices;
  };
  const std::vector<Case> cases = {
      {"key/value, id/text, neither", multiselect(false, false),
       R"([{"key": "a", "value": "A"}, {"id": "b", "text": "B"}, {"other": "x"}])", true, {a, b}, {kw}, 1},
      {"listed twice, appended once", multiselect(false, true),
       R"([{"key": "a", "value": "A"}, {"key": "a", "value": "A"}])", true, {a, a}, {kw, a}, 2},
      {"same key, other value: appended", multiselect(false, true), R"([{"key": "k", "value": "V"}])", true, {kv},
       {kw, kv}, 2},
      {"lookup: never appended", multiselect(true, true), R"([{"key": "a", "value": "A"}])", true, {a}, {kw}, 1},
      {"users by their own flag", users, R"([{"id": "a", "text": "A"}])", true, {a}, {kw, a}, 2},
      {"no list", multiselect(false, true), R"({"key": "a", "value": "A"})", false, {}, {}, 1},
      {"a number inside", multiselect(false, true), R"([{"key": "a", "value": 1}])", false, {}, {}, 1},
  };
  for (const Case& c : cases) {
    const SubFormField subForm = fvpsSubForm({c.field});
    JSON row = JSON::object();
    row["ID"] = "r";
    row["Tags"] = JSON::parse(c.value);
    const auto result = fvpsRow(subForm, row.dump());
    // Each row above is given a text id, so an entry is there even when the cell is refused.
    const auto& cells = result.subFormEntry->entry;
    const auto cell = cells.find(FvpsPath::subFormField("Items", "r", "Tags"));
    ASSERT_EQ(cell != cells.end(), c.recorded) << c.name;
    if (c.recorded) {
      const auto& value = std::get<MultiSelectChoiceFieldValue>(cell->second);
      EXPECT_EQ(value.selectedChoices, c.selected) << c.name;
      EXPECT_EQ(value.choices, c.choices) << c.name;
    }
    // Read whether or not a cell was recorded: a refused list must leave the template at its one
    // choice, even if part of the list was valid.
    const InputValues templateValue = getValue(result.mutatedSubFormField.fields[0]);
    EXPECT_EQ(std::get<InputValues::MultiSelectChoiceFieldValueCase>(templateValue.value).fieldValue.choices.size(),
              c.templateChoices)
        << c.name;
  }
}

// A composite column has no cell under its own path; each part sent in the row gets one, with its
// own hidden and disabled flags. The part's type in the template decides between a choice cell and
// a text cell.
TEST(FieldValueParserSubForm, NameAndAddressPartsAreCellsOfTheirOwn) {
  AddressField address(fvpsBase(FieldType::address, "Ship"));
  TextSubField line;
  line.linkName = "address_line_1";
  SingleSelectChoiceSubField country;
  country.type = SubFieldType::country;
  country.linkName = "country";
  // France is preselected so that the fallback shows: an unknown name such as "Atlantis" yields
  // this template selection, not an empty one.
  country.fieldValue = SingleSelectChoiceFieldValue({}, Choice::undecoded("fr", "France"));
  SingleSelectChoiceSubField accented = country;  // "país", its "í" one code point
  // A hex escape runs on for as long as hex digits follow. It ends properly here because "s" is
  // not one; a letter from a to f would have been swallowed.
  accented.linkName = "pa\xC3\xADs";
  address.subFields = {line, country, accented};
  const SubFormField subForm = fvpsSubForm({address});

  struct Case {
    const char* part;
    const char* text;
    std::optional<Choice> choice;  // a choice cell's selection; nothing: a text cell of `text`
  };
  // "INDIA" becomes the choice in/India although the template's list is empty, so the match
  // neither depends on that list nor on capitals. "suite" is not among the template's parts and is
  // still recorded, as text.
  const std::vector<Case> cases = {
      {"country", "INDIA", Choice::undecoded("in", "India")},
      {"country", "Atlantis", Choice::undecoded("fr", "France")},
      {"address_line_1", "2 Side &amp; St", std::nullopt},
      {"suite", "4B", std::nullopt},
      // A key canonically equal to a part's name ("i" and a combining accent) is that part.
      {"pai\xCC\x81s", "INDIA", Choice::undecoded("in", "India")},
  };
  for (const Case& c : cases) {
    JSON row = JSON::object();
    row["ID"] = "r";
    row["Ship"] = JSON::object({{c.part, c.text}});
    const auto result = fvpsRow(subForm, row.dump());
    const auto& entry = *result.subFormEntry;
    EXPECT_FALSE(entry.entry.contains(FvpsPath::subFormField("Items", "r", "Ship"))) << c.part;
    // The composite's link name comes first, then the sub-form, the row id and the part. The part
    // is looked up in the spelling the row used, which for the accented case is not the spelling
    // in the template.
    const FvpsPath path = FvpsPath::subFormCompositeField("Ship", "Items", "r", c.part);
    ASSERT_TRUE(entry.entry.contains(path)) << c.part;
    EXPECT_EQ(entry.entryFieldsHiddenInfo.at(path), false);
    EXPECT_EQ(entry.entryFieldsDisabledInfo.at(path), false);
    if (c.choice) {
      EXPECT_EQ(std::get<SingleSelectChoiceFieldValue>(entry.entry.at(path)).selectedChoice, c.choice) << c.part;
    } else {
      EXPECT_EQ(std::get<TextFieldValue>(entry.entry.at(path)).value(), c.text) << c.part;
    }
  }
  // Text where an object is expected costs the row its address cells but not the row itself.
  const auto notAnObject = fvpsRow(subForm, R"({"ID": "r", "Ship": "1 Main St"})");
  EXPECT_TRUE(notAnObject.subFormEntry->entry.empty());
}

// Runs the shared record through the full parser, so that the kinds tested one by one above are
// also seen side by side in one row.
TEST(FieldValueParserSubForm, FixtureRowsHoldEveryCellKind) {
  const std::vector<Field> fields = testing::formRecordFixtureFields();
  FieldValueParser parser(JSON::parse(testing::kFormRecordFixtureRecord), testing::formRecordFixtureIndex(fields),
                          fields);
  parser.iterateFields();
  const auto* items = parser.getField("Items")->typeCast<SubFormField>();
  ASSERT_EQ(items->getEntriesCount(), 2);
  const SubFormEntry& first = items->getEntries()[0];
  // Returns a copy that lives until the end of the statement calling it, so each result is used at
  // once and not bound to a reference.
  const auto cell = [&](const char* column) { return first.entry.at(FvpsPath::subFormField("Items", "r1", column)); };
  EXPECT_EQ(std::get<TextFieldValue>(cell("Item")).value(), "Bolt");
  EXPECT_EQ(std::get<SingleSelectChoiceFieldValue>(cell("Kind")).selectedChoice, Choice::undecoded("k9", "Nine"));
  EXPECT_EQ(std::get<MultiSelectChoiceFieldValue>(cell("Colors")).selectedChoices.size(), 1u);
  EXPECT_TRUE(std::get<DecisionFieldValue>(cell("Done")).value);
  EXPECT_EQ(std::get<TextFieldValue>(cell("Link")).value(),
            "<a href='https://example.org' title='Ex' target='_blank'>Example</a>");
  EXPECT_EQ(std::get<ImageFieldValue>(cell("Pic")).title, std::optional<std::string>("Pic title"));
  EXPECT_EQ(std::get<ImageFieldValue>(cell("Pic")).link, std::optional<std::string>("https://example.org/pic"));
  EXPECT_EQ(std::get<MediaFieldValue>(cell("Doc")).fileName, std::optional<std::string>("spec.pdf"));
  EXPECT_EQ(std::get<CRMFieldValue>(cell("Account")).id, "77");
  EXPECT_EQ(std::get<TextFieldValue>(cell("Mobile")).value(), "+91 98400");
  EXPECT_EQ(std::get<SingleSelectChoiceFieldValue>(cell("Assignee")).selectedChoice, Choice::undecoded("u1", "Ann"));
  EXPECT_FALSE(std::get<ARFieldValue>(cell("Model")).model.has_value());
  EXPECT_EQ(std::get<SingleSelectChoiceFieldValue>(
                first.entry.at(FvpsPath::subFormCompositeField("Ship", "Items", "r1", "country")))
                .selectedChoice,
            Choice::undecoded("in", "India"));
  // The key was used up as the id of the "Account" cell, checked above as "77", and must not show
  // up as a cell as well.
  EXPECT_FALSE(first.entry.contains(FvpsPath::subFormField("Items", "r1", "Account_ID")));

  // The second row covers the other outcomes: a false decision cell and a different account. Its
  // size is checked so that an unexpected extra cell would be noticed.
  const SubFormEntry& second = items->getEntries()[1];
  EXPECT_FALSE(std::get<DecisionFieldValue>(second.entry.at(FvpsPath::subFormField("Items", "r2", "Done"))).value);
  EXPECT_EQ(std::get<CRMFieldValue>(second.entry.at(FvpsPath::subFormField("Items", "r2", "Account"))).value,
            "Initech");
  EXPECT_EQ(second.entry.size(), 6u);  // Item, Kind, Done, Link, Pic, Account
}

}  // namespace
}  // namespace omcore
