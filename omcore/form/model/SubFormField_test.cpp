/*
 * Tests the subform field model: a template of fields plus an ordered list of rows, an index from
 * row id to position and a list of deleted row ids. Small builders at the top make fields, rows
 * and whole subforms, and comparison helpers turn rows, cells and paths into plain values that a
 * test can check. Most tests build a subform, copy it where "unchanged" has to be proved, apply
 * one operation and compare rows, index and deleted ids together. Rows are joined to their cells
 * by access paths that hold the subform name and the row id, so both have to agree wherever a cell
 * is looked up. Tests that need predictable generated ids run in a fixture that replaces the
 * global clock, time zone and random source and puts them back afterwards.
 */
#include "omcore/form/model/SubFormField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <set>
#include <nlohmann/json.hpp>

#include "omcore/core/Date.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/TimeZone.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/GeneratedIdentifier.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SectionField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/platform/Locale.h"
#include "testing/Await.h"

namespace omcore {
namespace {

using Path = FieldAccessPath;

// The link name of the subform and the subform name inside the cell paths built here. Both come
// from this one constant, because a path built with another name is a different key and would find
// no cell.
const std::string kSfName = "orders";
const Choice kSfFrance = Choice::undecoded("FR", "France");
const Choice kSfSpain = Choice::undecoded("ES", "Spain");
const Choice kSfRed = Choice::undecoded("r", "Red");
const Choice kSfBlue = Choice::undecoded("b", "Blue");

// Sets only the four properties the tests vary; the remaining members of the base keep their
// defaults. Both flags default to false, so a field is visible and enabled unless a test says
// otherwise.
FieldBase sfBase(FieldType type, std::string linkName, bool hidden = false, bool disabled = false) {
  return FieldBase{.isHidden = hidden, .isDisabled = disabled, .fieldType = type, .linkName = std::move(linkName)};
}

Field sfSingleLine(std::string linkName, std::string text, bool hidden = false, bool disabled = false) {
  SingleLineField field(sfBase(FieldType::singleLine, std::move(linkName), hidden, disabled));
  field.fieldValue = TextFieldValue(std::move(text));
  return field;
}

// The options are red and blue whatever is selected, and the selection may be missing. A test can
// therefore tell the stored options from the stored selection.
Field sfDropdown(std::string linkName, std::optional<Choice> selected) {
  DropdownField field(sfBase(FieldType::dropdown, std::move(linkName)));
  field.fieldValue = SingleSelectChoiceFieldValue({kSfRed, kSfBlue}, std::move(selected));
  return field;
}

// One argument drives both part flags: a hidden part is disabled as well. That lets a single part
// show whether either of its own flags leaks into a new row.
TextSubField sfTextPart(std::string linkName, std::string text, bool hidden = false) {
  TextSubField part;
  part.linkName = std::move(linkName);
  part.fieldValue = TextFieldValue(std::move(text));
  part.isHidden = hidden;
  part.isDisabled = hidden;
  return part;
}

SingleSelectChoiceSubField sfCountryPart(std::string linkName, std::optional<Choice> selected) {
  SingleSelectChoiceSubField part;
  part.linkName = std::move(linkName);
  part.fieldValue = SingleSelectChoiceFieldValue({kSfFrance, kSfSpain}, std::move(selected));
  return part;
}

// An address with a hidden first line (the part's own flags must not reach the row), a city and a
// country; no coordinates unless given.
AddressField sfAddress(std::string linkName, bool hidden = false, bool disabled = false) {
  // The two flags given here belong to the address as a whole. They are independent of the first
  // line's flags, which are true in each address built by this helper.
  AddressField field(sfBase(FieldType::address, std::move(linkName), hidden, disabled));
  field.subFields = {sfTextPart("line1", "1 Main St", true), sfTextPart("city", "Paris"),
                     sfCountryPart("country", kSfFrance)};
  return field;
}

// Each part's text is its own link name followed by " text", for example "last_name text", so a
// value copied to the wrong part is visible. The name is used twice in the call, which is why it
// is passed without being moved.
Field sfNameField(std::string linkName, std::vector<std::string> parts) {
  NameField field(sfBase(FieldType::name, std::move(linkName)));
  for (std::string& part : parts) field.subFields.emplace_back(sfTextPart(part, part + " text"));
  return field;
}

// Builds a row with one text cell, "mark", and no flags. The cell holds the marker, or the row id
// when no marker is given, so a test can see that a row's contents travelled with its id. Rows
// that share an id need different markers to be told apart.
SubFormEntry sfRow(SubFormEntryType type, std::string id, std::string marker = "") {
  SubFormEntry row;
  row.entryType = type;
  row.entryId = id;
  // The path contains the same id as the row. The id is copied rather than moved into the row
  // above because it is needed again here.
  row.entry.emplace(Path::subFormField(kSfName, id, "mark"), TextFieldValue(marker.empty() ? id : marker));
  return row;
}

// Rows and template are independent here: the rows are taken as given and need not have cells for
// the template fields. The fixed arguments mean no row scripts, not blank, no default rows, no
// referenced form, both row controls shown, grid view and no custom sorting.
SubFormField sfSubForm(std::vector<SubFormEntry> rows, std::vector<Field> templateFields = {}) {
  return SubFormField(sfBase(FieldType::subForm, kSfName), std::move(templateFields), false, false, false, 0, "", "",
                      0, true, true, std::move(rows), SubformViewType::Grid, false);
}

// Lists the ids in row order, repeats included, so two rows with one id appear twice here although
// the index holds that id once.
std::vector<std::string> sfRowIds(const SubFormField& subForm) {
  std::vector<std::string> ids;
  for (const SubFormEntry& row : subForm.getEntries()) ids.push_back(row.entryId);
  return ids;
}

// The index as the list of ids it puts at positions 0, 1, ...; a gap or a position outside the
// rows shows as "?".
std::vector<std::string> sfIndexedIds(const SubFormField& subForm) {
  // The list is as long as the index, not as long as the rows. With rows a, b, a the index is a at
  // 2 and b at 1, so the list has two places, position 2 falls outside, and the result is "?",
  // "b". Comparing this list with the row ids therefore works only when the ids are unique.
  std::vector<std::string> ids(subForm.getEntryIndices().size(), "?");
  for (const auto& [id, position] : subForm.getEntryIndices()) {
    // The sign is tested before the cast, because a negative position turned into an unsigned size
    // would become a huge number.
    if (position >= 0 && static_cast<std::size_t>(position) < ids.size()) ids[static_cast<std::size_t>(position)] = id;
  }
  return ids;
}

// The number of the path's kind goes in front of its text, so paths of different kinds that happen
// to have the same text stay different keys. It also makes a failed comparison readable.
std::string sfPathText(const Path& path) {
  return std::to_string(static_cast<int>(path.kind())) + ":" + path.stringValue();
}

// Works for the cell map and both flag maps, whose values differ in type. The unordered map has no
// fixed iteration order, so the keys go into a sorted set that can be compared with an expected
// one.
template <class V>
std::set<std::string> sfKeys(const std::unordered_map<Path, V>& map) {
  std::set<std::string> keys;
  for (const auto& entry : map) keys.insert(sfPathText(entry.first));
  return keys;
}

// A missing cell and a cell that holds no text give two different marker strings instead of
// throwing. A failed expectation then shows which of the two happened, and an existing empty text
// still reads as an empty string.
std::string sfCellText(const SubFormEntry& row, const Path& path) {
  const auto found = row.entry.find(path);
  if (found == row.entry.end()) return "<none>";
  const auto* text = std::get_if<TextFieldValue>(&found->second);
  return text ? text->value() : "<not text>";
}

// Two rows are the same value: type, id, every cell (by input value) and both flag maps.
bool sfSameRow(const SubFormEntry& a, const SubFormEntry& b) {
  // The row type's own equality is not enough for "nothing changed" checks: it ignores id, type
  // and flags, and it is false for two rows without cells. This helper compares those parts
  // itself.
  if (a.entryType != b.entryType || a.entryId != b.entryId) return false;
  if (a.entryFieldsHiddenInfo != b.entryFieldsHiddenInfo) return false;
  if (a.entryFieldsDisabledInfo != b.entryFieldsDisabledInfo) return false;
  // The key sets are compared first, so the lookup by path in the loop below cannot throw for a
  // missing cell, and an extra cell on the right side is noticed too.
  if (sfKeys(a.entry) != sfKeys(b.entry)) return false;
  for (const auto& [path, value] : a.entry) {
    if (!(getValue(value) == getValue(b.entry.at(path)))) return false;
  }
  return true;
}

// Covers the row order, the index and the deleted ids as well as the cells. An operation that
// leaves the rows alone but disturbs the index or records a deletion still counts as a change. The
// template is not compared.
bool sfSameRows(const SubFormField& a, const SubFormField& b) {
  if (a.getEntriesCount() != b.getEntriesCount()) return false;
  for (std::size_t index = 0; index < a.getEntries().size(); ++index) {
    // Both row lists have the same length by now, so one index serves both.
    if (!sfSameRow(a.getEntries()[index], b.getEntries()[index])) return false;
  }
  return a.getEntryIndices() == b.getEntryIndices() && a.getDeletedEntries() == b.getDeletedEntries();
}

// Fixes the clock, the time zone and the random numbers behind generated row ids.
class SubFormRowIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2026-03-05 07:08:09.123 UTC, 12:38:09.123 in India.
    Date::setClock([] { return Date::fromMillisecondsSince1970(1772694489123); });
    TimeZone::setCurrent(TimeZone::fromIdentifier("Asia/Kolkata"));
    // The requested bound is ignored and a counter is returned, starting at 42. With the clock
    // standing still this counter is the only part of an id that changes, so consecutive ids end
    // in 42, 43 and so on.
    setGeneratedIdentifierRandomSource([this](std::int64_t) { return nextRandom++; });
  }
  // These settings are global and would leak into later tests. The random source also captures
  // this fixture, so it has to be removed before the fixture is destroyed.
  void TearDown() override {
    Date::setClock(nullptr);
    TimeZone::setCurrent(std::nullopt);
    Locale::setCurrent(std::nullopt);
    setGeneratedIdentifierRandomSource(nullptr);
  }

  // The 18 digits in front of the random number: day 05, month 03, year 2026, time 12:38:09 in the
  // fixed zone, then 1230 for the 123 milliseconds.
  static constexpr const char* kMoment = "050320261238091230";
  // The next random number to hand out. Tests set it directly to choose the end of the next id.
  std::int64_t nextRandom = 42;
};

// ---------------------------------------------------------------------------------------------
// The two enumerations

TEST(SubformViewTypeValues, RawValuesAreOneToThreeAndNothingElse) {
  // Values next to the valid range and both 64-bit limits have to give nothing rather than be
  // clamped to a view type.
  const std::vector<std::pair<std::int64_t, std::optional<SubformViewType>>> cases{
      {1, SubformViewType::Grid},     {2, SubformViewType::List}, {3, SubformViewType::WorkFlowBased},
      {0, std::nullopt},              {4, std::nullopt},          {-1, std::nullopt},
      {INT64_MAX, std::nullopt},      {INT64_MIN, std::nullopt}};
  for (const auto& [raw, expected] : cases) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(subformViewTypeFromRawValue(raw), expected);
    // The way back is checked only where a view type exists, which shows that the two conversions
    // are inverses for 1, 2 and 3.
    if (expected) { EXPECT_EQ(rawValue(*expected), raw); }
  }
  // The list of view types is copied into a vector so that its order, not only its contents, is
  // compared.
  const std::vector<SubformViewType> all(allSubformViewTypes().begin(), allSubformViewTypes().end());
  EXPECT_EQ(all, (std::vector{SubformViewType::Grid, SubformViewType::List, SubformViewType::WorkFlowBased}));
}

TEST(SubFormEntryTypeValues, RawTextsAreExactAndEncodeAsJSONStrings) {
  // Matching is exact: another case, a trailing space or a longer word gives nothing. The
  // enumerator has a trailing underscore because delete is a C++ keyword, but its text is
  // "delete", and "delete_" is refused.
  const std::vector<std::pair<std::string, std::optional<SubFormEntryType>>> cases{
      {"add", SubFormEntryType::add},       {"update", SubFormEntryType::update},
      {"delete", SubFormEntryType::delete_}, {"Add", std::nullopt},
      {"", std::nullopt},                   {"update ", std::nullopt},
      {"deleted", std::nullopt},            {"delete_", std::nullopt}};
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(subFormEntryTypeFromRawValue(text), expected);
  }
  ASSERT_EQ(allSubFormEntryTypes().size(), 3u);
  for (const SubFormEntryType type : allSubFormEntryTypes()) {
    const JSON encoded = encodedJSON(type);
    ASSERT_TRUE(encoded.is_string());
    EXPECT_EQ(encoded.get<std::string>(), rawValue(type));
    EXPECT_EQ(subFormEntryTypeFromEncodedJSON(encoded), type);
    // Decoding is repeated after writing the JSON out and parsing it again, so the value also
    // survives a trip through text.
    EXPECT_EQ(subFormEntryTypeFromEncodedJSON(JSON::parse(encoded.dump())), type);
  }
  EXPECT_EQ(encodedJSON(SubFormEntryType::delete_).dump(), "\"delete\"");
}

TEST(SubFormEntryTypeValues, DecodingRefusesWhatIsNoRawText) {
  // Only null counts as a missing value. Everything else that is no known text is a type mismatch,
  // including strings such as "ADD" and "remove", which have the right JSON type but an unknown
  // content.
  const std::vector<std::pair<JSON, ParsingError>> cases{
      {JSON(nullptr), ParsingError::valueNotFound("")},   {JSON(1), ParsingError::valueTypeMismatch("")},
      {JSON(true), ParsingError::valueTypeMismatch("")},  {JSON::array({"add"}), ParsingError::valueTypeMismatch("")},
      {JSON::object(), ParsingError::valueTypeMismatch("")}, {JSON("ADD"), ParsingError::valueTypeMismatch("")},
      {JSON("remove"), ParsingError::valueTypeMismatch("")}};
  for (const auto& [json, expected] : cases) {
    SCOPED_TRACE(json.dump());
    const auto error = testing::thrownError([&] { (void)subFormEntryTypeFromEncodedJSON(json); });
    ASSERT_TRUE(error.has_value());
    // The type is asserted before the error is read as a parsing error below, so an error of
    // another kind ends the test with its description.
    ASSERT_TRUE(error->is<ParsingError>()) << error->description();
    EXPECT_EQ(error->as<ParsingError>(), expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Construction

TEST(SubFormFieldConstruction, StoresTheDefinitionAndIndexesTheRows) {
  // Neighbouring flags have different values: true, false, true for the first three and false,
  // true for the two controls. Two adjacent arguments stored in each other's place would therefore
  // fail one of the checks below.
  const SubFormField subForm(sfBase(FieldType::subForm, kSfName), {sfSingleLine("qty", "1")}, true, false, true, 3,
                             "OrderLine", "Sales", 25, false, true,
                             {sfRow(SubFormEntryType::update, "u1"), sfRow(SubFormEntryType::add, "a1")},
                             SubformViewType::List, true);
  EXPECT_EQ(subForm.linkName(), kSfName);
  ASSERT_EQ(subForm.fields.size(), 1u);
  EXPECT_EQ(subForm.fields[0]->linkName(), "qty");
  EXPECT_TRUE(subForm.onAddRowExists());
  EXPECT_FALSE(subForm.onDeleteRowExists());
  EXPECT_TRUE(subForm.isBlankSubForm());
  EXPECT_EQ(subForm.defaultRows(), 3);
  EXPECT_EQ(subForm.referenceForm(), "OrderLine");
  EXPECT_EQ(subForm.referenceApplication(), "Sales");
  EXPECT_EQ(subForm.maximumRows(), 25);
  EXPECT_FALSE(subForm.shouldShowAddEntry);
  EXPECT_TRUE(subForm.shouldShowDeleteEntry);
  EXPECT_EQ(subForm.subformViewType(), SubformViewType::List);
  EXPECT_TRUE(subForm.isCustomSortEnabled());
  EXPECT_EQ(sfRowIds(subForm), (std::vector<std::string>{"u1", "a1"}));
  // The constructor has to build the index from the rows it receives: u1 is at 0 and a1 at 1 with
  // no further call.
  EXPECT_EQ(sfIndexedIds(subForm), (std::vector<std::string>{"u1", "a1"}));
  EXPECT_TRUE(subForm.getDeletedEntries().empty());
  EXPECT_TRUE(subForm.onLoadHiddenFields.empty());

  // Storing the subform in the general field type must keep its kind and its rows. The cast gives
  // a null pointer for a wrong type, so it is asserted before it is used.
  const Field boxed = subForm;
  EXPECT_EQ(boxed.kind(), FieldKind::subForm);
  ASSERT_NE(boxed.typeCast<SubFormField>(), nullptr);
  EXPECT_EQ(boxed.typeCast<SubFormField>()->getEntriesCount(), 2);
}

TEST(SubFormFieldConstruction, FromABaseAloneHasNoRowsAndShowsBothControls) {
  const SubFormField subForm(sfBase(FieldType::subForm, "lines"));
  EXPECT_EQ(subForm.linkName(), "lines");
  EXPECT_EQ(subForm.getEntriesCount(), 0);
  EXPECT_TRUE(subForm.fields.empty());
  EXPECT_TRUE(subForm.shouldShowAddEntry);
  EXPECT_TRUE(subForm.shouldShowDeleteEntry);
  // The short constructor starts with the workflow view, while the subform helper above asks for
  // the grid. A test that depends on the view type has to set it itself.
  EXPECT_EQ(subForm.subformViewType(), SubformViewType::WorkFlowBased);
  EXPECT_FALSE(subForm.onAddRowExists());
  EXPECT_EQ(subForm.defaultRows(), 0);
}

// Three rows with ids a, b, a give an index of two entries, with a at position 2. The first row
// stays in the list and can be reached by position, but a lookup by id returns "second".
TEST(SubFormFieldConstruction, TwoRowsWithOneIdIndexTheLaterOne) {
  const SubFormField subForm = sfSubForm({sfRow(SubFormEntryType::add, "a", "first"),
                                          sfRow(SubFormEntryType::add, "b"),
                                          sfRow(SubFormEntryType::add, "a", "second")});
  EXPECT_EQ(subForm.getEntryIndices().size(), 2u);
  EXPECT_EQ(subForm.getRowNumber("a"), 2);
  ASSERT_TRUE(subForm.getEntry(std::string_view("a")));
  EXPECT_EQ(sfCellText(*subForm.getEntry(std::string_view("a")), Path::subFormField(kSfName, "a", "mark")), "second");
}

// ---------------------------------------------------------------------------------------------
// Reading rows

TEST(SubFormRowReading, PositionsOutsideTheRowsFindNothing) {
  // With three rows the valid positions are 0 to 2, and 3 is the first one that finds nothing. The
  // 64-bit minimum matters because cutting it to 32 bits gives 0, which would wrongly find row a.
  const SubFormField subForm = sfSubForm(
      {sfRow(SubFormEntryType::add, "a"), sfRow(SubFormEntryType::add, "b"), sfRow(SubFormEntryType::add, "c")});
  const std::vector<std::pair<std::int64_t, std::optional<std::string>>> cases{
      {0, "a"},          {2, "c"},          {1, "b"},          {3, std::nullopt},
      {-1, std::nullopt}, {INT64_MAX, std::nullopt}, {INT64_MIN, std::nullopt}};
  for (const auto& [position, id] : cases) {
    SCOPED_TRACE(position);
    const auto row = subForm.getEntry(position);
    // Presence is asserted first, so the id is read only when a row came back and one was
    // expected.
    ASSERT_EQ(row.has_value(), id.has_value());
    if (row) { EXPECT_EQ(row->entryId, *id); }
  }
  EXPECT_EQ(subForm.getEntriesCount(), 3);
  ASSERT_TRUE(subForm.getLastEntry());
  EXPECT_EQ(subForm.getLastEntry()->entryId, "c");
}

TEST(SubFormRowReading, IdsFindTheirRowsThroughTheIndex) {
  const SubFormField subForm = sfSubForm({sfRow(SubFormEntryType::update, "4001"), sfRow(SubFormEntryType::add, "x")});
  // Ids are compared whole and with case: "X" does not find "x", and "400" does not find "4001".
  // The lookup by id and the row number have to agree on which ids exist.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
      {"4001", 0}, {"x", 1}, {"X", std::nullopt}, {"", std::nullopt}, {"400", std::nullopt}};
  for (const auto& [id, position] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(subForm.getRowNumber(id), position);
    const auto row = subForm.getEntry(std::string_view(id));
    ASSERT_EQ(row.has_value(), position.has_value());
    if (row) { EXPECT_EQ(row->entryId, id); }
  }
}

// Position 0 is already outside an empty subform, and asking for the last row gives nothing
// instead of reading before the first one.
TEST(SubFormRowReading, ASubformWithoutRowsHasNoLastRowAndFindsNoId) {
  const SubFormField subForm = sfSubForm({});
  EXPECT_EQ(subForm.getEntriesCount(), 0);
  EXPECT_FALSE(subForm.getEntry(0));
  EXPECT_FALSE(subForm.getLastEntry());
  EXPECT_FALSE(subForm.getEntry(std::string_view("a")));
  EXPECT_FALSE(subForm.getRowNumber("a"));
}

// ---------------------------------------------------------------------------------------------
// The template

TEST(SubFormTemplate, LookupsTakeTheFirstMatchAndListKindsInOrder) {
  ImageField image(sfBase(FieldType::image, "photo"));
  SignatureField signature(sfBase(FieldType::signature, "sig"));
  // The template positions are a 0, addr 1, photo 2, nm 3, a 4, sig 5 and the accented name 6. The
  // name "a" occurs twice, so looking it up has to give position 0.
  SubFormField subForm =
      sfSubForm({}, {sfSingleLine("a", "first"), sfAddress("addr"), image, sfNameField("nm", {"first_name"}),
                     sfSingleLine("a", "second"), signature, sfSingleLine("caf\xC3\xA9", "nfc")});
  // The last template name is stored with a single accented character but looked up here as a
  // plain e followed by a combining accent. Both spellings are canonically equivalent and find
  // position 6, while a difference in case finds nothing.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
      {"a", 0},  {"addr", 1}, {"sig", 5}, {"cafe\xCC\x81", 6}, {"A", std::nullopt}, {"", std::nullopt},
      {"missing", std::nullopt}};
  for (const auto& [linkName, position] : cases) {
    SCOPED_TRACE(linkName);
    EXPECT_EQ(subForm.getIndex(linkName), position);
    const auto field = subForm.getField(linkName);
    ASSERT_EQ(field.has_value(), position.has_value());
    // The returned field shares its storage with the template entry rather than being a separate
    // copy. It also proves which of the two fields named "a" was found, as their names alone could
    // not.
    if (field) { EXPECT_TRUE(field->sharesStorageWith(subForm.fields[static_cast<std::size_t>(*position)])); }
  }

  // Composite fields are the address and the name, and media fields are the image and the
  // signature. Both lists follow the template order.
  std::vector<std::string> composites;
  for (const Field& field : subForm.getCompositeField()) composites.push_back(field->linkName());
  EXPECT_EQ(composites, (std::vector<std::string>{"addr", "nm"}));
  std::vector<std::string> media;
  for (const Field& field : subForm.getMediaFields()) media.push_back(field->linkName());
  EXPECT_EQ(media, (std::vector<std::string>{"photo", "sig"}));
}

TEST(SubFormTemplate, UpdateFieldReplacesOnlyInsideTheTemplate) {
  // With two template fields, position 2 is not an append: it is outside and changes nothing.
  // Cutting the 64-bit minimum to 32 bits would give 0 and replace the first field.
  const std::vector<std::pair<std::int64_t, bool>> cases{{0, true}, {1, true}, {2, false}, {-1, false},
                                                         {INT64_MIN, false}};
  for (const auto& [position, replaced] : cases) {
    SCOPED_TRACE(position);
    SubFormField subForm = sfSubForm({sfRow(SubFormEntryType::add, "r")}, {sfSingleLine("a", "1"), sfSingleLine("b", "2")});
    const SubFormField before = subForm;
    subForm.updateField(sfSingleLine("new", "3"), position);
    ASSERT_EQ(subForm.fields.size(), 2u);
    std::vector<std::string> names{subForm.fields[0]->linkName(), subForm.fields[1]->linkName()};
    std::vector<std::string> expected{"a", "b"};
    // The position is cast to an unsigned index only in the replaced cases, where it is 0 or 1.
    if (replaced) expected[static_cast<std::size_t>(position)] = "new";
    EXPECT_EQ(names, expected);
    // Replacing a template field does not touch existing rows: they keep their cells, flags and
    // index, and no cell is added for the new field.
    EXPECT_TRUE(sfSameRows(subForm, before));
  }
}

// ---------------------------------------------------------------------------------------------
// Row ids and new rows

TEST_F(SubFormRowIdTest, RowIdsAreTheMomentThenARandomNumberWithoutLeadingZeros) {
  // The first id uses up 42 and the counter moves on, so the number is set again before each
  // further id.
  EXPECT_EQ(SubFormField::generateRandomId(), std::string(kMoment) + "42");
  nextRandom = 0;
  const std::string shortest = SubFormField::generateRandomId();
  EXPECT_EQ(shortest, std::string(kMoment) + "0");
  // The random number is not padded. The shortest id is 18 digits of time plus "0", which makes
  // 19, and the longest here is 18 plus the six digits of 999998, which makes 24.
  EXPECT_EQ(shortest.size(), 19u);
  nextRandom = 999998;
  const std::string longest = SubFormField::generateRandomId();
  EXPECT_EQ(longest, std::string(kMoment) + "999998");
  EXPECT_EQ(longest.size(), 24u);
}

TEST(SubFormRowIds, AreNineteenToTwentyFourDigits) {
  // Removes any replaced source so that real random numbers are used. The exact id is then
  // unknown, and only its length and digits can be checked.
  setGeneratedIdentifierRandomSource(nullptr);
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::string id = SubFormField::generateRandomId();
    EXPECT_GE(id.size(), 19u);
    EXPECT_LE(id.size(), 24u);
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) << id;
    // The digit at index 18 is the first of the random number. It may be 0 only when it is the
    // whole number, as in an id of 19 digits; a longer id with a 0 there would mean padding.
    if (id.size() > 19) { EXPECT_NE(id[18], '0') << id; }
  }
}

TEST(SubFormNewRow, CopiesTheTemplateValuesWithTheFieldsFlags) {
  // The flags differ per field: "a" is visible but disabled, while the address is hidden but
  // enabled. A hidden flag written into the disabled map, or the reverse, would be caught.
  const std::vector<Field> templateFields{sfSingleLine("a", "hello", false, true),
                                          AutoNumberField(sfBase(FieldType::autoNumber, "n")),
                                          sfAddress("addr", true, false)};
  const SubFormEntry row = SubFormField::createEmptyEntry(kSfName, templateFields, "r1", {});
  EXPECT_EQ(row.entryType, SubFormEntryType::add);
  EXPECT_EQ(row.entryId, "r1");

  const Path a = Path::subFormField(kSfName, "r1", "a");
  const Path addr = Path::subFormField(kSfName, "r1", "addr");
  // The order of arguments is composite field, subform, row id and then part. All address cells,
  // coordinates included, use this form of path.
  const auto part = [](const char* name) { return Path::subFormCompositeField("addr", kSfName, "r1", name); };
  // The auto number field "n" gets no cell. The address gets one for each part and each coordinate
  // but none under its own path, so the row has six cells: "a", three parts and two coordinates.
  EXPECT_EQ(sfKeys(row.entry), (std::set<std::string>{sfPathText(a), sfPathText(part("line1")),
                                                       sfPathText(part("city")), sfPathText(part("country")),
                                                       sfPathText(part("latitude")), sfPathText(part("longitude"))}));
  // The address field's own path carries flags even though it has no cell. Code that walks the
  // flag maps cannot assume that each key is also a key of the cell map.
  const std::set<std::string> flagged{sfPathText(a),           sfPathText(part("line1")), sfPathText(part("city")),
                                      sfPathText(part("country")), sfPathText(addr),     sfPathText(part("longitude"))};
  EXPECT_EQ(sfKeys(row.entryFieldsHiddenInfo), flagged);
  EXPECT_EQ(sfKeys(row.entryFieldsDisabledInfo), flagged);

  EXPECT_EQ(sfCellText(row, a), "hello");
  EXPECT_EQ(sfCellText(row, part("line1")), "1 Main St");
  EXPECT_EQ(sfCellText(row, part("city")), "Paris");
  // Coordinates that are not set still get a cell, with an empty text. The link names used here
  // are the address field's defaults, since the test does not set them.
  EXPECT_EQ(sfCellText(row, part("latitude")), "");
  EXPECT_EQ(sfCellText(row, part("longitude")), "");
  // The choice cell keeps both the selection and the list of options, so the cell can be used
  // without going back to the template.
  const auto* country = std::get_if<SingleSelectChoiceFieldValue>(&row.entry.at(part("country")));
  ASSERT_NE(country, nullptr);
  EXPECT_EQ(country->selectedChoice, kSfFrance);
  EXPECT_EQ(country->choices.size(), 2u);

  // The field's own flags, never the parts': line1 is hidden and disabled as a part, not here.
  EXPECT_FALSE(row.entryFieldsHiddenInfo.at(a));
  EXPECT_TRUE(row.entryFieldsDisabledInfo.at(a));
  for (const Path& path : {part("line1"), part("city"), part("country"), addr, part("longitude")}) {
    SCOPED_TRACE(sfPathText(path));
    EXPECT_TRUE(row.entryFieldsHiddenInfo.at(path));
    EXPECT_FALSE(row.entryFieldsDisabledInfo.at(path));
  }
}

TEST(SubFormNewRow, WritesCoordinatesUnderTheAddressFieldsOwnLinkNames) {
  struct CoordinateCase {
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::string latitudeText;
    std::string longitudeText;
  };
  // Whole numbers keep one decimal, so 12 becomes "12.0", and 0.00001 switches to the exponent
  // form "1e-05", while 0.0001 is still written out. Zero is a real coordinate with the text
  // "0.0"; only a missing one gives an empty text.
  const std::vector<CoordinateCase> cases{{12.0, 12.5, "12.0", "12.5"},
                                          {51.5072, -0.1275, "51.5072", "-0.1275"},
                                          {0.00001, -180.0, "1e-05", "-180.0"},
                                          {0.0, std::nullopt, "0.0", ""},
                                          {std::nullopt, 0.0001, "", "0.0001"}};
  for (const CoordinateCase& c : cases) {
    SCOPED_TRACE(c.latitudeText + " " + c.longitudeText);
    AddressField address = sfAddress("addr");
    address.latitude = c.latitude;
    address.longitude = c.longitude;
    // Once the field names its own coordinate parts, cells are written under these names only. The
    // default names, checked further down, must not appear beside them.
    address.latitudeLinkname = "lat_x";
    address.longitudeLinkName = "lng_x";
    const SubFormEntry row = SubFormField::createEmptyEntry(kSfName, {address}, "r", {});
    const Path latitude = Path::subFormCompositeField("addr", kSfName, "r", "lat_x");
    const Path longitude = Path::subFormCompositeField("addr", kSfName, "r", "lng_x");
    EXPECT_EQ(sfCellText(row, latitude), c.latitudeText);
    EXPECT_EQ(sfCellText(row, longitude), c.longitudeText);
    EXPECT_FALSE(row.entry.contains(Path::subFormCompositeField("addr", kSfName, "r", "latitude")));
    EXPECT_FALSE(row.entry.contains(Path::subFormCompositeField("addr", kSfName, "r", "longitude")));
    EXPECT_FALSE(row.entryFieldsHiddenInfo.contains(latitude));
    EXPECT_TRUE(row.entryFieldsHiddenInfo.contains(longitude));
  }
}

TEST(SubFormNewRow, GivesNoCellToFieldsWithoutAStoredValue) {
  CRMField crm(sfBase(FieldType::crm, "account"));
  SectionField section(sfBase(FieldType::section, "sec"), {}, true);
  // A CRM field and a section leave no trace in the new row: neither a cell nor a flag. The name
  // field gives one cell per part, and the dropdown one cell under its own path.
  const std::vector<Field> templateFields{crm, section, sfNameField("nm", {"first_name", "last_name"}),
                                          sfDropdown("colour", kSfBlue)};
  const SubFormEntry row = SubFormField::createEmptyEntry(kSfName, templateFields, "r", {});
  const Path colour = Path::subFormField(kSfName, "r", "colour");
  const auto part = [](const char* name) { return Path::subFormCompositeField("nm", kSfName, "r", name); };
  EXPECT_EQ(sfKeys(row.entry),
            (std::set<std::string>{sfPathText(part("first_name")), sfPathText(part("last_name")), sfPathText(colour)}));
  // The keys equal the cell keys plus the name field's own path, which holds a flag for the field
  // as a whole without having a value.
  EXPECT_EQ(sfKeys(row.entryFieldsHiddenInfo),
            (std::set<std::string>{sfPathText(part("first_name")), sfPathText(part("last_name")),
                                   sfPathText(Path::subFormField(kSfName, "r", "nm")), sfPathText(colour)}));
  EXPECT_EQ(sfCellText(row, part("last_name")), "last_name text");
  const auto* choice = std::get_if<SingleSelectChoiceFieldValue>(&row.entry.at(colour));
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->selectedChoice, kSfBlue);
}

// Both fields lead to the same path, so the second replaces the first in the cell map and in both
// flag maps. They differ in text and in both flags, so a row mixing the two would fail.
TEST(SubFormNewRow, ALaterFieldOfTheSameNameWins) {
  const SubFormEntry row = SubFormField::createEmptyEntry(
      kSfName, {sfSingleLine("a", "first", true, true), sfSingleLine("a", "second", false, false)}, "r", {});
  const Path a = Path::subFormField(kSfName, "r", "a");
  EXPECT_EQ(row.entry.size(), 1u);
  EXPECT_EQ(sfCellText(row, a), "second");
  EXPECT_FALSE(row.entryFieldsHiddenInfo.at(a));
  EXPECT_FALSE(row.entryFieldsDisabledInfo.at(a));
}

// The overrides are keyed by the plain field path, because the row id is not part of the
// definition. An entry replaces the template's flag in either direction, so false makes a hidden
// field visible. A row path as key, or another field's name, has no effect.
TEST(SubFormNewRow, LoadHiddenOverridesReplaceTheTemplatesHiddenFlag) {
  struct OverrideCase {
    const char* name;
    bool templateHidden;
    std::unordered_map<Path, bool> overrides;
    bool expected;
  };
  const std::vector<OverrideCase> cases{
      {"none, visible", false, {}, false},
      {"none, hidden", true, {}, true},
      {"true over visible", false, {{Path::field("a"), true}}, true},
      {"false over hidden", true, {{Path::field("a"), false}}, false},
      {"other field", false, {{Path::field("b"), true}}, false},
      {"not the field path", false, {{Path::subFormField(kSfName, "r", "a"), true}}, false},
  };
  for (const OverrideCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SubFormEntry row =
        SubFormField::createEmptyEntry(kSfName, {sfSingleLine("a", "x", c.templateHidden, false)}, "r", c.overrides);
    EXPECT_EQ(row.entryFieldsHiddenInfo.at(Path::subFormField(kSfName, "r", "a")), c.expected);
  }

  // For a name or address field the override covers every part, the field's own path and the
  // longitude.
  const SubFormEntry row = SubFormField::createEmptyEntry(kSfName, {sfAddress("addr", false)}, "r",
                                                          {{Path::field("addr"), true}});
  // The five entries are line1, city, country, the address field itself and the longitude.
  EXPECT_EQ(row.entryFieldsHiddenInfo.size(), 5u);
  for (const auto& [path, hidden] : row.entryFieldsHiddenInfo) {
    SCOPED_TRACE(sfPathText(path));
    EXPECT_TRUE(hidden);
  }
}

// The generated id has to be used for the row and for its cell paths alike. If the two differed,
// the row's own id would not lead to its cells.
TEST_F(SubFormRowIdTest, ANewRowWithoutAnIdGetsAGeneratedOne) {
  const SubFormEntry row = SubFormField::createEmptyEntry(kSfName, {sfSingleLine("a", "x")}, std::nullopt, {});
  EXPECT_EQ(row.entryId, std::string(kMoment) + "42");
  EXPECT_TRUE(row.entry.contains(Path::subFormField(kSfName, row.entryId, "a")));
}

TEST_F(SubFormRowIdTest, TheMemberFormBuildsFromTheSubformWithoutAddingTheRow) {
  // The member form takes the name, the template and the load-time hidden fields from the subform
  // itself. Field "b" is visible in the template, so its hidden flag in the new row can only come
  // from the entry set below.
  SubFormField subForm = sfSubForm({}, {sfSingleLine("a", "x"), sfSingleLine("b", "y")});
  subForm.onLoadHiddenFields[Path::field("b")] = true;
  const SubFormEntry row = subForm.createEmptyEntry();
  // The row is only returned. The caller has to append it; until then neither the rows nor the
  // index know it.
  EXPECT_EQ(subForm.getEntriesCount(), 0);
  EXPECT_TRUE(subForm.getEntryIndices().empty());
  EXPECT_EQ(row.entryId, std::string(kMoment) + "42");
  EXPECT_EQ(sfCellText(row, Path::subFormField(kSfName, row.entryId, "a")), "x");
  EXPECT_FALSE(row.entryFieldsHiddenInfo.at(Path::subFormField(kSfName, row.entryId, "a")));
  EXPECT_TRUE(row.entryFieldsHiddenInfo.at(Path::subFormField(kSfName, row.entryId, "b")));
}

TEST_F(SubFormRowIdTest, CreateEmptyEntriesAppendsThatManyRowsEachWithItsOwnId) {
  // Zero and negative counts add nothing. The existing row keeps position 0, so new rows start at
  // 1.
  const std::vector<std::pair<std::int64_t, std::size_t>> cases{{2, 2}, {1, 1}, {0, 0}, {-3, 0}, {INT64_MIN, 0}};
  for (const auto& [count, added] : cases) {
    SCOPED_TRACE(count);
    SubFormField subForm = sfSubForm({sfRow(SubFormEntryType::update, "u")}, {sfSingleLine("a", "x")});
    subForm.createEmptyEntries(count);
    ASSERT_EQ(subForm.getEntries().size(), 1 + added);
    std::set<std::string> ids;
    for (std::size_t index = 1; index <= added; ++index) {
      const SubFormEntry& row = subForm.getEntries()[index];
      EXPECT_EQ(row.entryType, SubFormEntryType::add);
      // The index grows along with the rows, so each new id can be found at once without a
      // separate step.
      EXPECT_EQ(subForm.getRowNumber(row.entryId), static_cast<std::int64_t>(index));
      EXPECT_EQ(sfCellText(row, Path::subFormField(kSfName, row.entryId, "a")), "x");
      ids.insert(row.entryId);
    }
    // Collecting the ids in a set shows that no two are equal. The clock is fixed, so only a new
    // random number for each row keeps them apart.
    EXPECT_EQ(ids.size(), added);
    EXPECT_EQ(subForm.getEntryIndices().size(), 1 + added);
  }
}

// ---------------------------------------------------------------------------------------------
// Appending and replacing rows

TEST(SubFormRowChanges, AppendingAnIndexedIdMakesTheNewRowTheOneFound) {
  // Appending does not replace a row with the same id. After both calls the ids are a, b, c, a,
  // and the index entry for a moves from 0 to 3; the old row remains reachable only by position.
  SubFormField subForm = sfSubForm({sfRow(SubFormEntryType::update, "a", "old"), sfRow(SubFormEntryType::add, "b")});
  subForm.appendEntry(sfRow(SubFormEntryType::add, "c"));
  EXPECT_EQ(subForm.getRowNumber("c"), 2);
  subForm.appendEntry(sfRow(SubFormEntryType::add, "a", "new"));
  EXPECT_EQ(sfRowIds(subForm), (std::vector<std::string>{"a", "b", "c", "a"}));
  EXPECT_EQ(subForm.getRowNumber("a"), 3);
  ASSERT_TRUE(subForm.getEntry(std::string_view("a")));
  EXPECT_EQ(sfCellText(*subForm.getEntry(std::string_view("a")), Path::subFormField(kSfName, "a", "mark")), "new");
}

TEST(SubFormRowChanges, UpdateEntryReplacesTheIndexedRowWhole) {
  SubFormField subForm = sfSubForm({sfRow(SubFormEntryType::update, "a"), sfRow(SubFormEntryType::update, "b")});
  // The replacement differs from the stored row in type, text and both flag maps. The comparison
  // below therefore shows that the row is exchanged as a whole and not merged with the old one.
  SubFormEntry replacement = sfRow(SubFormEntryType::delete_, "b", "replaced");
  replacement.entryFieldsHiddenInfo[Path::subFormField(kSfName, "b", "mark")] = true;
  replacement.entryFieldsDisabledInfo[Path::subFormField(kSfName, "b", "other")] = false;
  subForm.updateEntry(replacement);
  ASSERT_TRUE(subForm.getEntry(1));
  EXPECT_TRUE(sfSameRow(*subForm.getEntry(1), replacement));
  EXPECT_EQ(sfCellText(*subForm.getEntry(0), Path::subFormField(kSfName, "a", "mark")), "a");

  const SubFormField before = subForm;
  // An id that is not in the index changes nothing; the row is not appended instead.
  subForm.updateEntry(sfRow(SubFormEntryType::add, "unknown"));
  EXPECT_TRUE(sfSameRows(subForm, before));
}

// ---------------------------------------------------------------------------------------------
// Setting and removing cells

TEST(SubFormCellChanges, AChoiceReplacingAChoiceOfItsKindKeepsTheOldSelection) {
  // A choice written over a choice of the same kind takes the old cell's selection as its previous
  // value. In the other cases the new value is stored as given, including the previous value the
  // caller put in it.
  const Path cell = Path::subFormField(kSfName, "r1", "c");
  const Choice kGreen = Choice::undecoded("g", "Green");
  SingleSelectChoiceFieldValue newSingle({kSfRed, kSfBlue, kGreen}, kGreen);
  newSingle.previousValue = kSfBlue;  // what the caller left there is replaced, or kept when nothing is
  newSingle.existingChoicesCleared = true;
  MultiSelectChoiceFieldValue newMulti({kSfRed, kSfBlue}, {kSfBlue}, {}, false);
  // A previous value that neither the old cells nor the new selection hold on their own. Green
  // alone afterwards means it was kept, and red with green means it was taken from the old cell.
  newMulti.previousValue = {kGreen};

  struct CellCase {
    const char* name;
    std::optional<FieldValue> current;
    FieldValue given;
    std::function<void(const FieldValue&)> check;
  };
  // The second case is the subtle one: the old choice had nothing selected, so the previous value
  // becomes empty and the caller's blue is dropped. Over no cell, over text or over the other
  // choice kind, blue stays.
  const std::vector<CellCase> cases{
      {"single over single", FieldValue(SingleSelectChoiceFieldValue({kSfRed}, kSfRed)), newSingle,
       [&](const FieldValue& stored) {
         const auto& value = std::get<SingleSelectChoiceFieldValue>(stored);
         EXPECT_EQ(value.previousValue, kSfRed);
         EXPECT_EQ(value.selectedChoice, kGreen);
         EXPECT_EQ(value.choices.size(), 3u);
         EXPECT_TRUE(value.existingChoicesCleared);
       }},
      {"single over single without selection", FieldValue(SingleSelectChoiceFieldValue({kSfRed}, std::nullopt)),
       newSingle,
       [&](const FieldValue& stored) {
         EXPECT_EQ(std::get<SingleSelectChoiceFieldValue>(stored).previousValue, std::nullopt);
       }},
      {"single over nothing", std::nullopt, newSingle,
       [&](const FieldValue& stored) {
         EXPECT_EQ(std::get<SingleSelectChoiceFieldValue>(stored).previousValue, kSfBlue);
       }},
      {"single over text", FieldValue(TextFieldValue("Red")), newSingle,
       [&](const FieldValue& stored) {
         EXPECT_EQ(std::get<SingleSelectChoiceFieldValue>(stored).previousValue, kSfBlue);
       }},
      {"single over multi", FieldValue(MultiSelectChoiceFieldValue({}, {kSfRed}, {}, false)), newSingle,
       [&](const FieldValue& stored) {
         EXPECT_EQ(std::get<SingleSelectChoiceFieldValue>(stored).previousValue, kSfBlue);
       }},
      {"multi over multi", FieldValue(MultiSelectChoiceFieldValue({}, {kSfRed, kGreen}, {}, false)), newMulti,
       [&](const FieldValue& stored) {
         const auto& value = std::get<MultiSelectChoiceFieldValue>(stored);
         EXPECT_EQ(value.previousValue, (std::vector<Choice>{kSfRed, kGreen}));
         EXPECT_EQ(value.selectedChoices, (std::vector<Choice>{kSfBlue}));
       }},
      {"multi over single", FieldValue(SingleSelectChoiceFieldValue({}, kSfRed)), newMulti,
       [&](const FieldValue& stored) {
         EXPECT_EQ(std::get<MultiSelectChoiceFieldValue>(stored).previousValue, (std::vector<Choice>{kGreen}));
       }},
      {"text over single", FieldValue(SingleSelectChoiceFieldValue({}, kSfRed)), FieldValue(TextFieldValue("t")),
       [&](const FieldValue& stored) { EXPECT_EQ(std::get<TextFieldValue>(stored).value(), "t"); }},
  };
  // Both setters run through all eight cases, since writing by position and by id has to give the
  // same result. Row r1 is at position 1, so both reach the same row.
  const std::vector<std::pair<const char*, std::function<void(SubFormField&, const FieldValue&)>>> setters{
      {"by position", [&](SubFormField& s, const FieldValue& v) { s.updateEntry(1, cell, v); }},
      {"by id", [&](SubFormField& s, const FieldValue& v) { s.updateEntry(std::string_view("r1"), cell, v); }},
  };
  for (const auto& [setterName, set] : setters) {
    for (const CellCase& c : cases) {
      SCOPED_TRACE(std::string(setterName) + ": " + c.name);
      SubFormEntry row = sfRow(SubFormEntryType::update, "r1");
      // A case without a current value leaves the cell out altogether, which is different from a
      // cell with an empty value.
      if (c.current) row.entry.emplace(cell, *c.current);
      // The flag is set beforehand so that the checks below can show that writing a value leaves
      // the flags alone and adds none.
      row.entryFieldsHiddenInfo[cell] = true;
      SubFormField subForm = sfSubForm({sfRow(SubFormEntryType::update, "r0"), row});
      set(subForm, c.given);
      const SubFormEntry& stored = subForm.getEntries()[1];
      ASSERT_TRUE(stored.entry.contains(cell));
      c.check(stored.entry.at(cell));
      // The two cells are "mark" and the one written. The count is the same whether the cell was
      // replaced or inserted.
      EXPECT_EQ(stored.entry.size(), 2u);
      EXPECT_EQ(stored.entryFieldsHiddenInfo.size(), 1u);
      EXPECT_TRUE(stored.entryFieldsHiddenInfo.at(cell));
      EXPECT_TRUE(stored.entryFieldsDisabledInfo.empty());
      EXPECT_FALSE(subForm.getEntries()[0].entry.contains(cell));
    }
  }
}

TEST(SubFormCellChanges, RowsThatDoNotExistTakeNoCellAndLoseNone) {
  const Path cell = Path::subFormField(kSfName, "a", "mark");
  // With two rows, position 2 is the first one outside. The setters take the row first and the
  // cell after it, while the removal takes the cell first.
  const std::vector<std::pair<const char*, std::function<void(SubFormField&)>>> cases{
      {"set at the count", [&](SubFormField& s) { s.updateEntry(2, cell, TextFieldValue("x")); }},
      {"set at -1", [&](SubFormField& s) { s.updateEntry(-1, cell, TextFieldValue("x")); }},
      {"set for an unknown id", [&](SubFormField& s) { s.updateEntry(std::string_view("zz"), cell, TextFieldValue("x")); }},
      {"delete at the count", [&](SubFormField& s) { s.deleteFieldValue(cell, 2); }},
      {"delete at -5", [&](SubFormField& s) { s.deleteFieldValue(cell, -5); }},
      {"delete for an unknown id", [&](SubFormField& s) { s.deleteFieldValue(cell, std::string_view("zz")); }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    SubFormField subForm = sfSubForm({sfRow(SubFormEntryType::add, "a"), sfRow(SubFormEntryType::add, "b")});
    const SubFormField before = subForm;
    change(subForm);
    EXPECT_TRUE(sfSameRows(subForm, before));
  }
}

// Removing a value and resetting a cell's flags are separate matters: only the entry in the cell
// map goes. A value written to the cell later meets the flags it had before.
TEST(SubFormCellChanges, DeletingAValueKeepsTheCellsFlags) {
  const std::vector<std::pair<const char*, std::function<void(SubFormField&, const Path&)>>> removers{
      {"by position", [](SubFormField& s, const Path& p) { s.deleteFieldValue(p, 1); }},
      {"by id", [](SubFormField& s, const Path& p) { s.deleteFieldValue(p, std::string_view("b")); }},
  };
  for (const auto& [name, remove] : removers) {
    SCOPED_TRACE(name);
    const Path cell = Path::subFormField(kSfName, "b", "mark");
    SubFormEntry row = sfRow(SubFormEntryType::add, "b");
    // A second cell in the same row shows that only the named path is removed, and row a shows
    // that the other row is left alone.
    row.entry.emplace(Path::subFormField(kSfName, "b", "other"), TextFieldValue("stay"));
    row.entryFieldsHiddenInfo[cell] = true;
    row.entryFieldsDisabledInfo[cell] = false;
    SubFormField subForm = sfSubForm({sfRow(SubFormEntryType::add, "a"), row});
    remove(subForm, cell);
    const SubFormEntry& changed = subForm.getEntries()[1];
    EXPECT_FALSE(changed.entry.contains(cell));
    EXPECT_EQ(sfCellText(changed, Path::subFormField(kSfName, "b", "other")), "stay");
    EXPECT_TRUE(changed.entryFieldsHiddenInfo.at(cell));
    EXPECT_FALSE(changed.entryFieldsDisabledInfo.at(cell));
    EXPECT_EQ(sfCellText(subForm.getEntries()[0], Path::subFormField(kSfName, "a", "mark")), "a");
  }
}

// ---------------------------------------------------------------------------------------------
// Deleting and moving rows

TEST(SubFormRowDeletion, RecordsOnlyStoredRowsAndReindexes) {
  struct DeletionCase {
    const char* name;
    std::function<void(SubFormField&)> change;
    std::vector<std::string> rows;
    std::vector<std::string> deleted;
  };
  // The start is U1, A1, U2, A2 at positions 0 to 3. In "two in turn" the first call leaves A1,
  // U2, A2, so position 1 is then U2. In "one, then all" U2 is recorded first and U1 after it,
  // which gives the order U2, U1.
  const std::vector<DeletionCase> cases{
      {"first, an update row", [](SubFormField& s) { s.deleteEntry(0); }, {"A1", "U2", "A2"}, {"U1"}},
      {"an add row", [](SubFormField& s) { s.deleteEntry(1); }, {"U1", "U2", "A2"}, {}},
      {"the last", [](SubFormField& s) { s.deleteEntry(3); }, {"U1", "A1", "U2"}, {}},
      {"past the end", [](SubFormField& s) { s.deleteEntry(4); }, {"U1", "A1", "U2", "A2"}, {}},
      {"negative", [](SubFormField& s) { s.deleteEntry(-1); }, {"U1", "A1", "U2", "A2"}, {}},
      {"two in turn", [](SubFormField& s) { s.deleteEntry(0); s.deleteEntry(1); }, {"A1", "A2"}, {"U1", "U2"}},
      {"by row, update", [](SubFormField& s) { s.deleteEntry(sfRow(SubFormEntryType::update, "U2")); },
       {"U1", "A1", "A2"}, {"U2"}},
      {"by row, add", [](SubFormField& s) { s.deleteEntry(sfRow(SubFormEntryType::add, "A1")); },
       {"U1", "U2", "A2"}, {}},
      {"by row, the argument's type decides",
       [](SubFormField& s) { s.deleteEntry(sfRow(SubFormEntryType::add, "U1")); }, {"A1", "U2", "A2"}, {}},
      {"by row, delete type", [](SubFormField& s) { s.deleteEntry(sfRow(SubFormEntryType::delete_, "U1")); },
       {"A1", "U2", "A2"}, {}},
      {"by row, unknown id", [](SubFormField& s) { s.deleteEntry(sfRow(SubFormEntryType::update, "ghost")); },
       {"U1", "A1", "U2", "A2"}, {"ghost"}},
      {"all", [](SubFormField& s) { s.deleteAllEntries(); }, {}, {"U1", "U2"}},
      {"one, then all", [](SubFormField& s) { s.deleteEntry(2); s.deleteAllEntries(); }, {}, {"U2", "U1"}},
      {"replaced: gone ids leave the index, deleted ids stay",
       [](SubFormField& s) {
         s.deleteEntry(0);
         s.replaceEntries({sfRow(SubFormEntryType::add, "N1"), sfRow(SubFormEntryType::update, "U2")});
       },
       {"N1", "U2"}, {"U1"}},
      {"replaced by no rows", [](SubFormField& s) { s.replaceEntries({}); }, {}, {}},
  };
  for (const DeletionCase& c : cases) {
    SCOPED_TRACE(c.name);
    SubFormField subForm = sfSubForm({sfRow(SubFormEntryType::update, "U1"), sfRow(SubFormEntryType::add, "A1"),
                                      sfRow(SubFormEntryType::update, "U2"), sfRow(SubFormEntryType::add, "A2")});
    c.change(subForm);
    EXPECT_EQ(sfRowIds(subForm), c.rows);
    // The ids in this table are unique, so index and row list can be compared directly. The check
    // fails for a position not renumbered after a deletion and for an id that is gone from the
    // rows but still indexed.
    EXPECT_EQ(sfIndexedIds(subForm), c.rows);
    EXPECT_EQ(subForm.getDeletedEntries(), c.deleted);
    for (const SubFormEntry& row : subForm.getEntries()) {
      // Each row still holds the cell made for it, so contents and ids moved together.
      EXPECT_EQ(sfCellText(row, Path::subFormField(kSfName, row.entryId, "mark")), row.entryId);
    }
  }
}

// The index points to the later a, at position 2, and that is the row removed. Indexing again then
// finds the remaining a at position 0, so the id is in the deleted list and in the rows at the
// same time.
TEST(SubFormRowDeletion, DeletingARowWithAnIdSharedByAnEarlierRowRemovesTheIndexedOne) {
  SubFormField subForm = sfSubForm({sfRow(SubFormEntryType::update, "a", "first"), sfRow(SubFormEntryType::add, "b"),
                                    sfRow(SubFormEntryType::update, "a", "second")});
  subForm.deleteEntry(sfRow(SubFormEntryType::update, "a"));
  ASSERT_EQ(sfRowIds(subForm), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(sfCellText(subForm.getEntries()[0], Path::subFormField(kSfName, "a", "mark")), "first");
  EXPECT_EQ(subForm.getRowNumber("a"), 0);
  EXPECT_EQ(subForm.getDeletedEntries(), (std::vector<std::string>{"a"}));
}

// Despite its name the call moves a row: it is taken out and put back so that it ends at the
// target position. Moving 0 to 2 turns A, B, C, D into B, C, A, D, where an exchange would give C,
// B, A, D. For neighbouring rows both come to the same.
TEST(SubFormRowMoves, SwapMovesOneRowAndKeepsTheOthersInOrder) {
  // Either position outside 0 to 3 cancels the whole move. The target 4 is refused too and does
  // not mean "to the end"; moving a row to the end takes position 3.
  const std::vector<std::tuple<std::int64_t, std::int64_t, std::vector<std::string>>> cases{
      {0, 2, {"B", "C", "A", "D"}}, {3, 0, {"D", "A", "B", "C"}}, {0, 1, {"B", "A", "C", "D"}},
      {1, 3, {"A", "C", "D", "B"}}, {2, 1, {"A", "C", "B", "D"}}, {2, 2, {"A", "B", "C", "D"}},
      {0, 4, {"A", "B", "C", "D"}}, {4, 0, {"A", "B", "C", "D"}}, {-1, 2, {"A", "B", "C", "D"}},
      {1, -1, {"A", "B", "C", "D"}}, {INT64_MIN, INT64_MAX, {"A", "B", "C", "D"}}};
  for (const auto& [from, to, expected] : cases) {
    SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
    SubFormField subForm = sfSubForm({sfRow(SubFormEntryType::update, "A"), sfRow(SubFormEntryType::update, "B"),
                                      sfRow(SubFormEntryType::update, "C"), sfRow(SubFormEntryType::update, "D")});
    subForm.swapEntries(from, to);
    EXPECT_EQ(sfRowIds(subForm), expected);
    EXPECT_EQ(sfIndexedIds(subForm), expected);
    EXPECT_TRUE(subForm.getDeletedEntries().empty());
  }
  SubFormField three = sfSubForm(
      {sfRow(SubFormEntryType::add, "A"), sfRow(SubFormEntryType::add, "B"), sfRow(SubFormEntryType::add, "C")});
  three.swapEntries(0, 1);
  EXPECT_EQ(sfRowIds(three), (std::vector<std::string>{"B", "A", "C"}));
  SubFormField empty = sfSubForm({});
  // In an empty subform even 0 is outside, so moving 0 to 0 has to be ignored rather than touch a
  // row.
  empty.swapEntries(0, 0);
  EXPECT_EQ(empty.getEntriesCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Row equality

TEST(SubFormRowEquality, ComparesCellsByInputValueOnly) {
  const Path x = Path::subFormField(kSfName, "r", "x");
  const Path y = Path::subFormField(kSfName, "r", "y");
  const Path part = Path::subFormCompositeField("addr", kSfName, "r", "city");
  // Builds a row with exactly the given cells. The general row helper adds a "mark" cell, which
  // would spoil the cases about empty rows and exact cell sets.
  const auto row = [](SubFormEntryType type, std::string id, std::vector<std::pair<Path, FieldValue>> cells) {
    SubFormEntry entry;
    entry.entryType = type;
    entry.entryId = std::move(id);
    for (auto& [path, value] : cells) entry.entry.emplace(path, std::move(value));
    return entry;
  };
  // The text is set twice, so the value has a past of "a" and a current text of "b". It has to
  // equal a fresh "b".
  TextFieldValue withHistory("a");
  withHistory.setValue("b");
  struct EqualityCase {
    const char* name;
    SubFormEntry left;
    SubFormEntry right;
    bool equal;
  };
  // Two rows are equal when they have the same paths with the same input values, in whatever order
  // the cells were added, and at least one cell. Ids and types do not count. A choice compares by
  // its selection, not its options, and never equals a text, even one that reads the same.
  const std::vector<EqualityCase> cases{
      {"no cells on either side", row(SubFormEntryType::add, "r", {}), row(SubFormEntryType::add, "r", {}), false},
      {"same cells, other ids and types", row(SubFormEntryType::add, "1", {{x, TextFieldValue("v")}}),
       row(SubFormEntryType::update, "2", {{x, TextFieldValue("v")}}), true},
      {"other text", row(SubFormEntryType::add, "r", {{x, TextFieldValue("v")}}),
       row(SubFormEntryType::add, "r", {{x, TextFieldValue("w")}}), false},
      {"canonically equal texts", row(SubFormEntryType::add, "r", {{x, TextFieldValue("caf\xC3\xA9")}}),
       row(SubFormEntryType::add, "r", {{x, TextFieldValue("cafe\xCC\x81")}}), true},
      {"only the current text counts", row(SubFormEntryType::add, "r", {{x, withHistory}}),
       row(SubFormEntryType::add, "r", {{x, TextFieldValue("b")}}), true},
      {"text against choice", row(SubFormEntryType::add, "r", {{x, TextFieldValue("Red")}}),
       row(SubFormEntryType::add, "r", {{x, SingleSelectChoiceFieldValue({kSfRed}, kSfRed)}}), false},
      {"same selection, other options", row(SubFormEntryType::add, "r", {{x, SingleSelectChoiceFieldValue({kSfRed}, kSfRed)}}),
       row(SubFormEntryType::add, "r", {{x, SingleSelectChoiceFieldValue({kSfRed, kSfBlue}, kSfRed)}}), true},
      {"an extra cell", row(SubFormEntryType::add, "r", {{x, TextFieldValue("v")}}),
       row(SubFormEntryType::add, "r", {{x, TextFieldValue("v")}, {y, TextFieldValue("v")}}), false},
      {"other paths", row(SubFormEntryType::add, "r", {{x, TextFieldValue("v")}}),
       row(SubFormEntryType::add, "r", {{y, TextFieldValue("v")}}), false},
      {"one cell empty of several", row(SubFormEntryType::add, "r", {{x, TextFieldValue("")}, {y, TextFieldValue("v")}}),
       row(SubFormEntryType::add, "r", {{y, TextFieldValue("v")}, {x, TextFieldValue("")}}), true},
      {"cells of several cases in another order",
       row(SubFormEntryType::add, "r", {{part, TextFieldValue("P")}, {y, TextFieldValue("2")}, {x, TextFieldValue("1")}}),
       row(SubFormEntryType::add, "r", {{x, TextFieldValue("1")}, {part, TextFieldValue("P")}, {y, TextFieldValue("2")}}),
       true},
      {"same paths, one value differs in the last case",
       row(SubFormEntryType::add, "r", {{part, TextFieldValue("P")}, {x, TextFieldValue("1")}}),
       row(SubFormEntryType::add, "r", {{x, TextFieldValue("1")}, {part, TextFieldValue("Q")}}), false},
  };
  for (const EqualityCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.left == c.right, c.equal);
    // Each case is also compared the other way round, because an extra cell has to be noticed
    // whichever side holds it.
    EXPECT_EQ(c.right == c.left, c.equal);
  }
  SubFormEntry flagsOnly = row(SubFormEntryType::add, "r", {{x, TextFieldValue("v")}});
  SubFormEntry flagged = flagsOnly;
  flagged.entryFieldsHiddenInfo[x] = true;
  flagged.entryFieldsDisabledInfo[y] = true;
  EXPECT_TRUE(flagsOnly == flagged);
  const SubFormEntry empty;
  // A row without cells is not equal even to itself, so this operator cannot be used to search for
  // a row or to prove that an empty row is unchanged.
  EXPECT_FALSE(empty == empty);
}

// ---------------------------------------------------------------------------------------------
// Cell flags

TEST(SubFormCellFlags, SingleCellSettersInsertOrReplaceInExistingRowsOnly) {
  // "known" has a flag in both maps before the change and "fresh" has none, so the cases cover
  // replacing an entry as well as inserting one. A fresh path is accepted although the row has no
  // cell for it.
  const Path known = Path::subFormField(kSfName, "b", "mark");
  const Path fresh = Path::subFormField(kSfName, "b", "fresh");
  enum class Which { hidden, disabled };
  struct FlagCase {
    const char* name;
    std::function<void(SubFormField&)> change;
    Which map;
    std::optional<std::pair<Path, bool>> written;  // in row 1; nothing when no row changes
  };
  const std::vector<FlagCase> cases{
      {"hidden at, new path", [&](SubFormField& s) { s.updateFieldsHiddenEntry(1, fresh, true); }, Which::hidden,
       std::pair{fresh, true}},
      {"hidden at, replaced", [&](SubFormField& s) { s.updateFieldsHiddenEntry(1, known, false); }, Which::hidden,
       std::pair{known, false}},
      {"hidden by id", [&](SubFormField& s) { s.updateFieldsHiddenEntry(std::string_view("b"), fresh, true); },
       Which::hidden, std::pair{fresh, true}},
      {"disabled at", [&](SubFormField& s) { s.updateFieldsDisabledEntry(1, known, false); }, Which::disabled,
       std::pair{known, false}},
      {"disabled by id", [&](SubFormField& s) { s.updateFieldsDisabledEntry(std::string_view("b"), fresh, true); },
       Which::disabled, std::pair{fresh, true}},
      {"hidden at the count", [&](SubFormField& s) { s.updateFieldsHiddenEntry(2, fresh, true); }, Which::hidden,
       std::nullopt},
      {"hidden at -1", [&](SubFormField& s) { s.updateFieldsHiddenEntry(-1, fresh, true); }, Which::hidden,
       std::nullopt},
      {"hidden, unknown id", [&](SubFormField& s) { s.updateFieldsHiddenEntry(std::string_view("q"), fresh, true); },
       Which::hidden, std::nullopt},
      {"disabled at the count", [&](SubFormField& s) { s.updateFieldsDisabledEntry(2, fresh, true); },
       Which::disabled, std::nullopt},
      {"disabled, unknown id",
       [&](SubFormField& s) { s.updateFieldsDisabledEntry(std::string_view("q"), fresh, true); }, Which::disabled,
       std::nullopt},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    SubFormEntry row = sfRow(SubFormEntryType::add, "b");
    // Both maps start with true for the known path, so writing false there is a visible change.
    row.entryFieldsHiddenInfo[known] = true;
    row.entryFieldsDisabledInfo[known] = true;
    SubFormField subForm = sfSubForm({sfRow(SubFormEntryType::add, "a"), row});
    const SubFormField before = subForm;
    c.change(subForm);
    // No written pair means that the position or id names no row, and the subform has to stay as
    // it was.
    if (!c.written) {
      EXPECT_TRUE(sfSameRows(subForm, before));
      continue;
    }
    SubFormEntry expected = row;
    // Only the map the case names is altered in the expected row. As the comparison covers both
    // maps, a flag written to the other one fails as well.
    auto& map = c.map == Which::hidden ? expected.entryFieldsHiddenInfo : expected.entryFieldsDisabledInfo;
    map.insert_or_assign(c.written->first, c.written->second);
    EXPECT_TRUE(sfSameRow(subForm.getEntries()[1], expected));
    EXPECT_TRUE(sfSameRow(subForm.getEntries()[0], before.getEntries()[0]));
  }
}

// A form holding the subform "orders" whose template has a plain field "qty", an address "ship"
// with the parts line1, city and country, and (when asked) a plain field named "city" too.
Form sfFormWithSubForm(std::vector<std::string> rowIds, bool plainCity = false) {
  // The plain "city" is added before the rows are built, so each row gets a cell and flags for it.
  // The same template then goes into the subform, which keeps rows and definition in step.
  std::vector<Field> templateFields{sfSingleLine("qty", "1"), sfAddress("ship")};
  if (plainCity) templateFields.push_back(sfSingleLine("city", "c"));
  std::vector<SubFormEntry> rows;
  for (const std::string& id : rowIds) rows.push_back(SubFormField::createEmptyEntry(kSfName, templateFields, id, {}));
  return Form("acme", "sales", "Order", {sfSingleLine("title", "t"), sfSubForm(std::move(rows), templateFields)});
}

// Returns a copy, so a test can change it while the form keeps its original rows. It relies on the
// form having a subform field of that name; the result of the cast is used unchecked.
SubFormField sfSubFormOf(const Form& form) { return *form.getField(kSfName)->typeCast<SubFormField>(); }

TEST(SubFormColumnFlags, AColumnFlagReachesEveryRowUnderTheRightPath) {
  struct ColumnCase {
    const char* name;
    std::string column;
    bool plainCity;
    std::function<Path(const std::string& rowId)> path;
  };
  // A column name is looked up among the template fields first and among the parts of composite
  // fields after that. "city" therefore means the part in "ship" unless the template has a plain
  // field "city", which then takes the flag while the part keeps its own.
  const std::vector<ColumnCase> cases{
      {"template field", "qty", false, [](const std::string& id) { return Path::subFormField(kSfName, id, "qty"); }},
      {"address part", "city", false,
       [](const std::string& id) { return Path::subFormCompositeField("ship", kSfName, id, "city"); }},
      {"country part", "country", false,
       [](const std::string& id) { return Path::subFormCompositeField("ship", kSfName, id, "country"); }},
      {"plain field wins over a part", "city", true,
       [](const std::string& id) { return Path::subFormField(kSfName, id, "city"); }},
  };
  // Hiding and disabling run through the same cases, because both have to resolve the column to
  // the same path.
  for (const bool hiddenOperation : {true, false}) {
    for (const ColumnCase& c : cases) {
      SCOPED_TRACE(std::string(hiddenOperation ? "hidden: " : "disabled: ") + c.name);
      const Form form = sfFormWithSubForm({"r1", "r2", "r3"}, c.plainCity);
      SubFormField subForm = sfSubFormOf(form);
      const SubFormField before = subForm;
      if (hiddenOperation) {
        subForm.updateHiddenStatusOfAllRows(c.column, form, kSfName, true);
      } else {
        subForm.updateDisabledStatusOfAllRows(c.column, form, kSfName, true);
      }
      for (std::size_t index = 0; index < 3; ++index) {
        SubFormEntry expected = before.getEntries()[index];
        auto& map = hiddenOperation ? expected.entryFieldsHiddenInfo : expected.entryFieldsDisabledInfo;
        // The flag of this one path becomes true in the expected row and all else is kept from the
        // copy, so a flag set on a second path or in the other map would be noticed.
        map.insert_or_assign(c.path(expected.entryId), true);
        EXPECT_TRUE(sfSameRow(subForm.getEntries()[index], expected)) << index;
      }
      // The address field's own path keeps its flag.
      const Path own = Path::subFormField(kSfName, "r1", "ship");
      EXPECT_FALSE(subForm.getEntries()[0].entryFieldsHiddenInfo.at(own));
      EXPECT_FALSE(subForm.getEntries()[0].entryFieldsDisabledInfo.at(own));
    }
  }
}

TEST(SubFormColumnFlags, NothingChangesWithoutASubformOrAColumnOfThatName) {
  const Form form = sfFormWithSubForm({"r1", "r2"});
  // The column is searched only in the template of the named subform. A field of the main form,
  // another spelling by case, or a name that is no subform leaves the rows as they were, and so
  // does a form without fields.
  const std::vector<std::pair<const char*, std::function<void(SubFormField&)>>> cases{
      {"unknown subform", [&](SubFormField& s) { s.updateHiddenStatusOfAllRows("qty", form, "lines", true); }},
      {"not a subform", [&](SubFormField& s) { s.updateHiddenStatusOfAllRows("qty", form, "title", true); }},
      {"unknown column", [&](SubFormField& s) { s.updateHiddenStatusOfAllRows("nope", form, kSfName, true); }},
      {"column differs in case", [&](SubFormField& s) { s.updateDisabledStatusOfAllRows("QTY", form, kSfName, true); }},
      {"a field of the main form",
       [&](SubFormField& s) { s.updateHiddenStatusOfAllRows("title", form, kSfName, true); }},
      {"form without fields", [&](SubFormField& s) { s.updateDisabledStatusOfAllRows("qty", Form(), kSfName, true); }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    SubFormField subForm = sfSubFormOf(form);
    const SubFormField before = subForm;
    change(subForm);
    EXPECT_TRUE(sfSameRows(subForm, before));
  }
}

TEST(SubFormColumnFlags, TakesRowIdsFromTheFormsSubformAndLeavesExtraRowsAlone) {
  // The form has two rows and the changed subform three, with different ids. Rows are paired by
  // position, and the path is built from the form's row id: v1 gets a flag under f1, v2 under f2,
  // and v3 has no partner and gets none. Callers therefore need a form whose rows line up with the
  // subform.
  const Form form = sfFormWithSubForm({"f1", "f2"});
  SubFormField value = sfSubForm(
      {sfRow(SubFormEntryType::add, "v1"), sfRow(SubFormEntryType::add, "v2"), sfRow(SubFormEntryType::add, "v3")});
  value.updateHiddenStatusOfAllRows("qty", form, kSfName, true);
  ASSERT_EQ(value.getEntriesCount(), 3);
  EXPECT_EQ(sfKeys(value.getEntries()[0].entryFieldsHiddenInfo),
            (std::set<std::string>{sfPathText(Path::subFormField(kSfName, "f1", "qty"))}));
  EXPECT_EQ(sfKeys(value.getEntries()[1].entryFieldsHiddenInfo),
            (std::set<std::string>{sfPathText(Path::subFormField(kSfName, "f2", "qty"))}));
  EXPECT_TRUE(value.getEntries()[2].entryFieldsHiddenInfo.empty());
  EXPECT_TRUE(value.getEntries()[0].entryFieldsDisabledInfo.empty());

  // The reverse imbalance: the form has rows that the subform lacks. No row is created to hold
  // their flags.
  SubFormField empty = sfSubForm({});
  empty.updateHiddenStatusOfAllRows("qty", form, kSfName, true);
  EXPECT_EQ(empty.getEntriesCount(), 0);
}

// Two addresses with a part "city" each, and a plain field "city": a part flag reaches the named
// column's part alone.
TEST(SubFormColumnFlags, APartFlagReachesThatPartOfTheNamedColumnInEveryRow) {
  // "city" exists three times in this template: in "ship", in "bill" and as a plain field. Naming
  // both column and part leaves no doubt about which is meant, unlike the lookup by one name.
  const std::vector<Field> templateFields{sfSingleLine("qty", "1"), sfAddress("ship"), sfAddress("bill"),
                                          sfSingleLine("city", "c")};
  std::vector<SubFormEntry> rows;
  for (const char* id : {"r1", "r2"}) rows.push_back(SubFormField::createEmptyEntry(kSfName, templateFields, id, {}));
  const Form form("acme", "sales", "Order", {sfSingleLine("title", "t"), sfSubForm(std::move(rows), templateFields)});
  for (const bool hiddenOperation : {true, false}) {
    SCOPED_TRACE(hiddenOperation ? "hidden" : "disabled");
    SubFormField subForm = sfSubFormOf(form);
    const SubFormField before = subForm;
    if (hiddenOperation) {
      subForm.updatePartHiddenStatusOfAllRows("bill", "city", form, kSfName, true);
    } else {
      subForm.updatePartDisabledStatusOfAllRows("bill", "city", form, kSfName, true);
    }
    for (std::size_t index = 0; index < 2; ++index) {
      SubFormEntry expected = before.getEntries()[index];
      auto& map = hiddenOperation ? expected.entryFieldsHiddenInfo : expected.entryFieldsDisabledInfo;
      // Only the path of "city" in "bill" changes. The row comparison shows at the same time that
      // the same part in "ship" and the plain field keep their flags.
      map.insert_or_assign(Path::subFormCompositeField("bill", kSfName, expected.entryId, "city"), true);
      EXPECT_TRUE(sfSameRow(subForm.getEntries()[index], expected)) << index;
    }
  }

  // Makes one change function per case. The names are copied into the inner function, because it
  // runs after this call has returned and its parameters are gone; the form outlives the calls and
  // is held by reference.
  const auto hide = [&form](std::string column, std::string part, std::string subFormName) {
    return [=, &form](SubFormField& s) { s.updatePartHiddenStatusOfAllRows(column, part, form, subFormName, true); };
  };
  // Column and part both have to match exactly. "qty" has no parts, so asking for its "city" does
  // nothing and does not fall back to the plain field of that name.
  const std::vector<std::pair<const char*, std::function<void(SubFormField&)>>> unchanged{
      {"a part the column lacks", hide("bill", "zip", kSfName)},
      {"a part differing in case", hide("bill", "CITY", kSfName)},
      {"a column without parts", hide("qty", "city", kSfName)},
      {"an unknown column", [&](SubFormField& s) { s.updatePartDisabledStatusOfAllRows("home", "city", form, kSfName, true); }},
      {"an unknown subform", hide("bill", "city", "lines")},
  };
  for (const auto& [name, change] : unchanged) {
    SCOPED_TRACE(name);
    SubFormField subForm = sfSubFormOf(form);
    const SubFormField before = subForm;
    change(subForm);
    EXPECT_TRUE(sfSameRows(subForm, before));
  }
}

// ---------------------------------------------------------------------------------------------
// Formula cells

TEST(SubFormFormulaCells, WriteOneTextIntoTheColumnOfEveryRow) {
  SubFormEntry choiceRow = sfRow(SubFormEntryType::update, "r2");
  const Path choiceCell = Path::subFormField(kSfName, "r2", "total");
  // One row starts with a choice in the formula column, while the other two have no cell there.
  // Both starting points have to end with the same text cell.
  choiceRow.entry.emplace(choiceCell, SingleSelectChoiceFieldValue({kSfRed}, kSfRed));
  choiceRow.entryFieldsHiddenInfo[choiceCell] = true;
  SubFormField subForm =
      sfSubForm({sfRow(SubFormEntryType::add, "r1"), choiceRow, sfRow(SubFormEntryType::add, "r3")});
  // The text comes first and the column after it. It is stored as given: "42.50" keeps its final
  // zero.
  subForm.setFormulaField("42.50", "total");
  for (const SubFormEntry& row : subForm.getEntries()) {
    SCOPED_TRACE(row.entryId);
    const Path cell = Path::subFormField(kSfName, row.entryId, "total");
    ASSERT_TRUE(row.entry.contains(cell));
    // The old choice is replaced by a text value rather than updated in place, so the cell changes
    // its type.
    ASSERT_TRUE(std::holds_alternative<TextFieldValue>(row.entry.at(cell)));
    EXPECT_EQ(sfCellText(row, cell), "42.50");
    EXPECT_EQ(sfCellText(row, Path::subFormField(kSfName, row.entryId, "mark")), row.entryId);
    // "mark" and "total" make two cells in each row, so the formula adds at most one cell and
    // leaves the others alone.
    EXPECT_EQ(row.entry.size(), 2u);
  }
  // The hidden flag set before the write is still there, and rows that had no flags gain none. A
  // formula result changes values only.
  EXPECT_TRUE(subForm.getEntries()[1].entryFieldsHiddenInfo.at(choiceCell));
  EXPECT_EQ(subForm.getEntries()[0].entryFieldsHiddenInfo.size(), 0u);

  // Without rows there is nowhere to put the text, and no row is made for it.
  SubFormField empty = sfSubForm({});
  empty.setFormulaField("1", "total");
  EXPECT_EQ(empty.getEntriesCount(), 0);
}

}  // namespace
}  // namespace omcore
