/*
 * Checks how FieldParser turns the JSON of a subform entry into a SubFormField: the settings, the
 * row template, and the rows made from record values and default empty rows. Small helpers wrap
 * JSON literals as dictionaries and pass them to the parser, either as one entry or as a whole
 * layout. Stored cell values are flattened to short texts, so one table of cases can compare many
 * kinds of field. A cell is found by a FieldAccessPath that holds the subform's link name, the row
 * id and the field's link name, so an expectation must use the same row id as the parsed row. The
 * last tests take a fixture meta from its layout to a parsed Form and derive lookup table names
 * from it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <sstream>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/form/model/DynamicLookupTableName.h"
#include "omcore/form/definition/FieldParser.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/URLUtil.h"
#include "omcore/reference/CountryAssetHelper.h"
#include "testing/Await.h"
#include "testing/FormMetaFixture.h"

namespace omcore {
namespace {

// Wraps each element of a JSON array for the parser, in the array's order. The range-for keeps the
// parsed temporary alive until the loop ends. Text that is not valid JSON makes JSON::parse throw,
// which fails the calling test.
std::vector<JSONDictionary> sfpTestEntries(std::string_view json) {
  std::vector<JSONDictionary> entries;
  for (const JSON& element : JSON::parse(json)) entries.emplace_back(element);
  return entries;
}

// Takes the "field_layout" array out of a whole form meta and wraps its elements as sfpTestEntries
// does. A meta without that key makes at() throw.
std::vector<JSONDictionary> sfpTestLayout(std::string_view meta) {
  // The parsed meta needs a name of its own: at() returns a reference into it, and a range-for
  // over JSON::parse(meta).at(...) could be left iterating over a destroyed temporary.
  const JSON parsed = JSON::parse(meta);
  std::vector<JSONDictionary> entries;
  for (const JSON& element : parsed.at("field_layout")) entries.emplace_back(element);
  return entries;
}

/// A subform entry with every required key, the given template and extra keys (a JSON object's
/// members without braces, each followed by a comma).
std::string sfpTestSubFormEntry(std::string_view extra, std::string_view templateFields = R"([{"type": 1, "link_name": "a"}])") {
  // The link name is fixed to "sub", and the paths in the tests rely on that. The extra keys must
  // not repeat a key that is written here, because the object would then hold it twice; tests that
  // need another row count replace "default_rows" after parsing the text.
  return std::string(R"({"type": 21, "link_name": "sub", )") + std::string(extra) +
         R"("default_rows": 1, "ref_form": "f", "ref_application": "app", "maximum_rows": 9, "fields": )" +
         std::string(templateFields) + "}";
}

// Parses one entry directly, without a layout around it. The common part of the field is read
// first by parseFieldBase, and its result goes to parseSubFormField together with the same entry,
// so an error thrown by either step reaches the caller. The default mode is liveForm, in which
// missing default rows are made up with empty ones.
SubFormField sfpTestParse(const std::string& entryJSON, FormAccessType formType = FormAccessType::liveForm,
                          FieldParser parser = FieldParser()) {
  const JSONDictionary entry(JSON::parse(entryJSON));
  return parser.parseSubFormField(parser.parseFieldBase(entry), entry, formType);
}

// Gives "key=value" for a choice and "-" for none, so an unset selection stays distinct from a
// choice whose key and value are empty, which would read "=".
std::string sfpTestChoice(const std::optional<Choice>& choice) {
  return choice ? choice->key + "=" + choice->value : std::string("-");
}

/// A readable text of a stored value: its kind and what the parser sets.
std::string sfpTestDescribe(const FieldValue& value) {
  std::ostringstream text;
  // The visitor is one generic lambda, so its body is compiled once for each kind the variant can
  // hold. The branches have to be "if constexpr": a kind that lacks a member such as
  // selectedChoice would otherwise fail to compile in the branches meant for other kinds. decay_t
  // removes the reference and const that would make is_same_v false.
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, TextFieldValue>) {
          text << "text:" << v.value();
        } else if constexpr (std::is_same_v<V, DecisionFieldValue>) {
          text << "decision:" << (v.value ? "true" : "false");
        } else if constexpr (std::is_same_v<V, SingleSelectChoiceFieldValue>) {
          // The number of options is printed beside the selection because the two are independent:
          // "single:x=X & Y/options:1" shows a selected choice that was not added to the single
          // option of the template.
          text << "single:" << sfpTestChoice(v.selectedChoice) << "/options:" << v.choices.size();
        } else if constexpr (std::is_same_v<V, MultiSelectChoiceFieldValue>) {
          text << "multi:[";
          for (const Choice& c : v.selectedChoices) text << sfpTestChoice(c) << ";";
          text << "]/options:" << v.choices.size();
        } else if constexpr (std::is_same_v<V, CRMFieldValue>) {
          text << "crm:" << v.id << "=" << v.value << "/pairs:" << v.keyValuePairs.size();
        } else if constexpr (std::is_same_v<V, MediaFieldValue>) {
          text << "media:" << v.sourcePath().value_or("-") << "|" << v.fileName.value_or("-");
        } else if constexpr (std::is_same_v<V, ImageFieldValue>) {
          // File data, thumbnail data and an annotation are reduced to one word. The expectations
          // for images from records end in "nodata", so a parser that set one of the three would
          // fail them.
          text << "image:" << v.sourcePath().value_or("-") << "|" << v.title.value_or("-") << "|"
               << v.link.value_or("-") << "|" << (v.fileData || v.thumbnailData || v.annotation ? "data" : "nodata");
        } else {
          // A kind without a branch above still gives a text, so an unexpected kind shows up as a
          // failed comparison.
          text << "other";
        }
      },
      value);
  return text.str();
}

/// The cell text of one row, or "absent".
std::string sfpTestCell(const SubFormEntry& row, const FieldAccessPath& path) {
  // "absent" means that the row holds no cell at this path. A cell with an empty text reads
  // "text:" instead, and some expectations depend on that difference.
  const auto found = row.entry.find(path);
  return found == row.entry.end() ? std::string("absent") : sfpTestDescribe(found->second);
}

// Collects the ids of the rows of one entry type in row order, so comparing the result with a list
// checks the order of the rows as well as their ids.
std::vector<std::string> sfpTestIds(const SubFormField& subForm, SubFormEntryType type) {
  std::vector<std::string> ids;
  for (const SubFormEntry& row : subForm.getEntries()) {
    if (row.entryType == type) ids.push_back(row.entryId);
  }
  return ids;
}

// Parses fields as the row template of the subform "sub". The tests that use it pass the same
// "sub" to parseSubFormValues and to their paths; another name there would make the lookups miss.
std::vector<Field> sfpTestTemplate(std::string_view fieldsJSON) {
  FieldParser parser;
  return parser.parseFieldsV2(sfpTestEntries(fieldsJSON), FormAccessType::liveForm, std::string("sub"));
}

// ---------------------------------------------------------------------------------------------
// The entry's settings.

TEST(FieldParserSubFormEntry, SettingsAreReadLenientlyWithTheirDefaults) {
  // With just the required keys present, the four flags are false. The row template is stored in
  // fields, apart from the rows.
  const SubFormField bare = sfpTestParse(sfpTestSubFormEntry(""));
  EXPECT_FALSE(bare.onAddRowExists());
  EXPECT_FALSE(bare.onDeleteRowExists());
  EXPECT_FALSE(bare.isBlankSubForm());
  EXPECT_FALSE(bare.isCustomSortEnabled());
  EXPECT_EQ(bare.defaultRows(), 1);
  EXPECT_EQ(bare.referenceForm(), "f");
  EXPECT_EQ(bare.referenceApplication(), "app");
  EXPECT_EQ(bare.maximumRows(), 9);
  EXPECT_EQ(bare.linkName(), "sub");
  ASSERT_EQ(bare.fields.size(), 1u);
  EXPECT_EQ(bare.fields[0]->linkName(), "a");

  // The same settings in other JSON forms: the text "true" and the number 1 switch a flag on, the
  // texts "0" and "25" are read as counts, and the number 12 becomes the reference form "12". An
  // empty template is accepted, and with zero default rows and no records the subform has no rows.
  const SubFormField full = sfpTestParse(
      R"({"type": 21, "link_name": "s2", "has_on_add_row": "true", "has_on_delete_row": 1, "is_blank_subform": true,
          "default_rows": "0", "ref_form": 12, "ref_application": "ap", "maximum_rows": "25",
          "is_custom_sorting_enabled": true, "fields": []})");
  EXPECT_TRUE(full.onAddRowExists());
  EXPECT_TRUE(full.onDeleteRowExists());
  EXPECT_TRUE(full.isBlankSubForm());
  EXPECT_TRUE(full.isCustomSortEnabled());
  EXPECT_EQ(full.defaultRows(), 0);
  EXPECT_EQ(full.referenceForm(), "12");
  EXPECT_EQ(full.maximumRows(), 25);
  EXPECT_TRUE(full.fields.empty());
  EXPECT_EQ(full.getEntriesCount(), 0);

  // Both display switches start out true, whatever the entry says about its add and delete
  // handlers.
  for (const SubFormField* subForm : {&bare, &full}) {
    EXPECT_TRUE(subForm->shouldShowAddEntry);
    EXPECT_TRUE(subForm->shouldShowDeleteEntry);
  }
}

TEST(FieldParserSubFormEntry, ViewTypeIsGridListOrWorkflowBased) {
  // Only 1 and 2 select a fixed view, and the text "2" counts like the number. A missing key,
  // another number or a text that is no number falls back to WorkFlowBased without an error,
  // unlike the required keys in the next test.
  const std::vector<std::pair<std::string, SubformViewType>> cases = {
      {"", SubformViewType::WorkFlowBased},
      {R"("subform_view_type": 1, )", SubformViewType::Grid},
      {R"("subform_view_type": 2, )", SubformViewType::List},
      {R"("subform_view_type": "2", )", SubformViewType::List},
      {R"("subform_view_type": 3, )", SubformViewType::WorkFlowBased},
      {R"("subform_view_type": 0, )", SubformViewType::WorkFlowBased},
      {R"("subform_view_type": 4, )", SubformViewType::WorkFlowBased},
      {R"("subform_view_type": "grid", )", SubformViewType::WorkFlowBased},
  };
  for (const auto& [extra, expected] : cases) {
    EXPECT_EQ(sfpTestParse(sfpTestSubFormEntry(extra)).subformViewType(), expected) << extra;
  }
}

TEST(FieldParserSubFormEntry, EachMissingOrUnreadableRequiredKeyFailsTheEntryWithTheReadersError) {
  const std::string complete =
      R"({"type": 21, "link_name": "sub", "default_rows": 1, "ref_form": "f", "ref_application": "app",
          "maximum_rows": 9, "fields": [{"type": 1, "link_name": "a"}]})";
  struct Case {
    std::string key;
    JSON replacement;  // null: the key is removed
  };
  // Lenient reading has limits. A count may be a text such as "25", but "two" and the fraction 1.5
  // are refused, not rounded. A reference may be a number, but not a Boolean, a list or an object.
  // The template must be a list of objects, so the text "[]" and the list [1, 2] fail too. Each of
  // these gives the same valueNotFound error as a missing key.
  const std::vector<Case> cases = {
      {"default_rows", nullptr},     {"default_rows", "two"},       {"default_rows", JSON::array()},
      {"ref_form", nullptr},         {"ref_form", JSON::object()},  {"ref_form", false},
      {"ref_application", nullptr},  {"ref_application", JSON::array()},
      {"maximum_rows", nullptr},     {"maximum_rows", 1.5},
      {"fields", nullptr},           {"fields", "[]"},              {"fields", JSON::array({1, 2})},
  };
  for (const Case& c : cases) {
    JSON entry = JSON::parse(complete);
    // A null replacement stands for a missing key, so these cases do not cover a key that is
    // present with the value null.
    if (c.replacement.is_null()) {
      entry.erase(c.key);
    } else {
      entry[c.key] = c.replacement;
    }
    const std::string label = c.key + " = " + c.replacement.dump();
    // Alone, and as the layout's subform: the layout fails whole.
    const auto alone = testing::thrownError([&] { (void)sfpTestParse(entry.dump()); });
    // The assertion stops the test before the next line dereferences an empty optional, which
    // would be undefined behaviour.
    ASSERT_TRUE(alone.has_value()) << label;
    EXPECT_EQ(*alone, Error(ParsingError::valueNotFound(c.key))) << label << ": " << alone->description();

    FieldParser parser;
    // A valid section comes before the broken subform. When the subform throws, the parser has
    // already had a good entry to read, so the check for empty parser.fields below shows that
    // nothing of a failed layout is kept.
    const JSON layout = JSON::array({JSON::parse(R"({"type": 28, "link_name": "s", "fields": []})"), entry});
    std::vector<JSONDictionary> entries;
    for (const JSON& element : layout) entries.emplace_back(element);
    const auto inLayout = testing::thrownError([&] { (void)parser.parseAllFieldsV2(entries, FormAccessType::liveForm); });
    ASSERT_TRUE(inLayout.has_value()) << label;
    EXPECT_EQ(*inLayout, Error(ParsingError::valueNotFound(c.key))) << label;
    EXPECT_TRUE(parser.fields.empty()) << label;
  }
}

TEST(FieldParserSubFormEntry, AnErrorOfTheRowTemplateFailsTheEntry) {
  struct Case {
    std::string templateFields;
    Error expected;
  };
  // One bad template field is enough, even after a good one: the first case has a valid field "ok"
  // in front. In the last case the inner subform has "default_rows" but lacks four other required
  // keys, and the error names "ref_form", which is therefore reported ahead of the other three.
  const std::vector<Case> cases = {
      {R"([{"type": 1, "link_name": "ok"}, {"type": 40, "link_name": "pw"}])",
       Error(FormError::parsingError("Error while parsing Field"))},
      {R"([{"link_name": "no_type"}])", Error(FormError::parsingError("Error while parsing Field"))},
      {R"([{"type": 26, "link_name": "user"}])", Error(ParsingError::valueNotFound("field_select_type"))},
      {R"([{"type": 21, "link_name": "inner", "default_rows": 1}])", Error(ParsingError::valueNotFound("ref_form"))},
  };
  for (const Case& c : cases) {
    const auto error = testing::thrownError([&] { (void)sfpTestParse(sfpTestSubFormEntry("", c.templateFields)); });
    ASSERT_TRUE(error.has_value()) << c.templateFields;
    EXPECT_EQ(*error, c.expected) << c.templateFields << ": " << error->description();
  }
}

TEST(FieldParserSubFormEntry, TemplateInitialFormulaPathsAreSubformPaths) {
  FieldParser parser;
  // The template covers the ways a field can miss the list. "b" has a formula but an empty initial
  // value, "c" has an initial value but no formula, and "addr" has a formula but no subfield with
  // an initial value. "n" qualifies through its subfield's "Ada". The subform's own initial "x"
  // and formula give no path for the subform itself.
  const FieldDetails details = parser.parseAllFieldsV2(sfpTestEntries(R"([
    {"type": 28, "link_name": "s", "fields": [{"type": 1, "link_name": "top", "initial": "1", "has_formula": true}]},
    {"type": 21, "link_name": "sub", "initial": "x", "has_formula": true, "default_rows": 0, "ref_form": "f",
     "ref_application": "app", "maximum_rows": 5, "fields": [
      {"type": 1, "link_name": "a", "initial": "0", "has_formula": true},
      {"type": 1, "link_name": "b", "initial": "", "has_formula": true},
      {"type": 5, "link_name": "c", "initial": "3"},
      {"type": 29, "link_name": "n", "has_formula": true, "subfields": [
        {"column_name": "first_name", "display_name": "F", "link_name": "f", "initial": "Ada"}]},
      {"type": 30, "link_name": "addr", "has_formula": true, "subfields": [
        {"column_name": "district_city", "display_name": "C", "link_name": "city"}]}]}])"),
                                                       FormAccessType::liveForm);
  // The paths follow the layout order. Template fields have an empty row id because they belong to
  // no row yet, and the name field is listed as a whole, not by its part.
  EXPECT_EQ(details.initialFormulaFieldPaths,
            (std::vector<FieldAccessPath>{FieldAccessPath::field("top"), FieldAccessPath::subFormField("sub", "", "a"),
                                          FieldAccessPath::subFormField("sub", "", "n")}));
  // The section, its field "top" and the subform make three. The five template fields stay inside
  // the subform and do not join the form's own list.
  ASSERT_EQ(details.fields.size(), 3u);
  EXPECT_EQ(details.fields[2].kind(), FieldKind::subForm);
}

// ---------------------------------------------------------------------------------------------
// Rows: the record's rows and the default empty rows.

TEST(FieldParserSubFormRows, DefaultEmptyRowsDependOnTheAccessModeAndMakeUpOnlyTheShortfall) {
  struct Case {
    std::int64_t defaultRows;
    std::string records;  // "" for no "subformrecords"
    FormAccessType formType;
    std::vector<std::string> updateIds;
    std::size_t addRows;
  };
  const std::string two = R"([{"ID": "u1"}, {"ID": "u2"}])";
  // In the case with three records of which one has a usable id, one update row is made, yet 3 - 3
  // leaves no empty row. A record list that holds a non-object, or is no list at all, is dropped
  // whole: even the good record "u1" beside the 7 gives no row, and both default rows are made up.
  const std::vector<Case> cases = {
      {3, "", FormAccessType::liveForm, {}, 3},
      {3, "", FormAccessType::editForm, {}, 0},
      {3, "", FormAccessType::bulkEditForm, {}, 0},
      {3, "", FormAccessType::viewAddForm, {}, 3},
      {3, "", FormAccessType::lookupForm, {}, 3},
      {3, "", FormAccessType::unknownForm, {}, 3},
      {2, two, FormAccessType::liveForm, {"u1", "u2"}, 0},
      {3, two, FormAccessType::liveForm, {"u1", "u2"}, 1},
      {5, two, FormAccessType::viewAddForm, {"u1", "u2"}, 3},
      {5, two, FormAccessType::editForm, {"u1", "u2"}, 0},
      {1, two, FormAccessType::liveForm, {"u1", "u2"}, 0},
      {0, "", FormAccessType::liveForm, {}, 0},
      {-2, "", FormAccessType::liveForm, {}, 0},
      {-2, two, FormAccessType::liveForm, {"u1", "u2"}, 0},
      // A record without an id gives no row but counts against the default rows.
      {3, R"([{"ID": "u1"}, {"no": "id"}, {"ID": {"x": 1}}])", FormAccessType::liveForm, {"u1"}, 0},
      // Records that are not all objects count as none.
      {2, R"([{"ID": "u1"}, 7])", FormAccessType::liveForm, {}, 2},
      {2, R"({"ID": "u1"})", FormAccessType::liveForm, {}, 2},
  };
  for (const Case& c : cases) {
    const std::string extra = c.records.empty() ? "" : R"("subformrecords": )" + c.records + ", ";
    JSON entry = JSON::parse(sfpTestSubFormEntry(extra));
    // The count is replaced on the parsed object because the helper writes a fixed "default_rows"
    // of 1.
    entry["default_rows"] = c.defaultRows;
    const std::string label = "default " + std::to_string(c.defaultRows) + ", records " + c.records + ", mode " +
                              std::string(caseName(c.formType));
    const SubFormField subForm = sfpTestParse(entry.dump(), c.formType);
    EXPECT_EQ(sfpTestIds(subForm, SubFormEntryType::update), c.updateIds) << label;
    const std::vector<std::string> added = sfpTestIds(subForm, SubFormEntryType::add);
    EXPECT_EQ(added.size(), c.addRows) << label;
    // A set drops duplicates, so equal sizes prove that the generated row ids differ. Two rows
    // with the same id could not be told apart by their paths.
    EXPECT_EQ(std::set<std::string>(added.begin(), added.end()).size(), added.size()) << label << ": ids differ";
    EXPECT_EQ(subForm.getEntriesCount(), static_cast<std::int64_t>(c.updateIds.size() + c.addRows)) << label;
    // Record rows come first, then the empty rows; every row is indexed.
    for (std::size_t i = 0; i < c.updateIds.size(); ++i) {
      EXPECT_EQ(subForm.getEntries()[i].entryType, SubFormEntryType::update) << label;
    }
    for (const SubFormEntry& row : subForm.getEntries()) {
      // A row has to be reachable by its id as well as by position; a row that was added to the
      // list but not to the index would return no number here.
      EXPECT_EQ(subForm.getRowNumber(row.entryId).has_value(), true) << label;
    }
  }
}

TEST(FieldParserSubFormRows, AHugeDefaultRowCountIsBounded) {
  JSON entry = JSON::parse(sfpTestSubFormEntry(""));
  // Nine trillion rows would exhaust memory if the parser followed the entry literally. The
  // setting itself keeps its full value, while the rows stop at 1000. The entry's "maximum_rows"
  // of 9 does not limit the default rows.
  entry["default_rows"] = 9000000000000LL;
  const SubFormField subForm = sfpTestParse(entry.dump());
  EXPECT_EQ(subForm.defaultRows(), 9000000000000LL);
  EXPECT_EQ(subForm.getEntriesCount(), 1000);
}

TEST(FieldParserSubFormRows, EmptyRowsCopyTheTemplateValuesAndRecordRowsKeepTheTemplateFlags) {
  // The record has a value for "a" and none for "b", so the row shows both sources side by side:
  // "a" is overwritten, and "b" keeps the template's "kept".
  const SubFormField subForm = sfpTestParse(sfpTestSubFormEntry(
      R"("subformrecords": [{"ID": "r1", "a": "from record"}], )",
      R"([{"type": 1, "link_name": "a", "initial": "start", "is_hidden": true},
          {"type": 1, "link_name": "b", "initial": "kept", "disable_manual": true}])"));
  ASSERT_EQ(subForm.getEntriesCount(), 1);  // one default row, made up by the record
  const SubFormEntry& record = subForm.getEntries()[0];
  const auto a = FieldAccessPath::subFormField("sub", "r1", "a");
  const auto b = FieldAccessPath::subFormField("sub", "r1", "b");
  EXPECT_EQ(sfpTestCell(record, a), "text:from record");
  EXPECT_EQ(sfpTestCell(record, b), "text:kept");
  // The flags are stored per cell under paths with the row id "r1", so they belong to this row and
  // not to the template.
  EXPECT_EQ(record.entryFieldsHiddenInfo.at(a), true);
  EXPECT_EQ(record.entryFieldsDisabledInfo.at(b), true);
  // at() throws for a missing path, so this also proves that a flag that is off is stored as false
  // instead of being left out.
  EXPECT_EQ(record.entryFieldsDisabledInfo.at(a), false);

  JSON entry = JSON::parse(sfpTestSubFormEntry("", R"([{"type": 1, "link_name": "a", "initial": "start"}])"));
  entry["default_rows"] = 2;
  const SubFormField fresh = sfpTestParse(entry.dump());
  ASSERT_EQ(fresh.getEntriesCount(), 2);
  for (const SubFormEntry& row : fresh.getEntries()) {
    EXPECT_EQ(row.entryType, SubFormEntryType::add);
    // The ids of new rows are generated, so the path has to take the id from the row itself.
    EXPECT_EQ(sfpTestCell(row, FieldAccessPath::subFormField("sub", row.entryId, "a")), "text:start");
  }
}

// ---------------------------------------------------------------------------------------------
// Record values, cell by cell.

TEST(FieldParserSubFormValues, RowIdsComeFromTextsAndNumbers) {
  const std::vector<Field> fields = sfpTestTemplate(R"([{"type": 1, "link_name": "a"}])");
  // Numbers and Booleans are turned into text, so true gives the id "1". An empty text is still an
  // id and makes a row, whereas a missing id, null, an object or a list makes none. In that case
  // the record is skipped without an error.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {R"({"ID": 4001})", "4001"},
      {R"({"ID": "abc"})", "abc"},
      {R"({"ID": ""})", ""},
      {R"({"ID": 12.5})", "12.5"},
      {R"({"ID": true})", "1"},
      {R"({"a": "x"})", std::nullopt},
      {R"({"ID": null})", std::nullopt},
      {R"({"ID": {"id": 1}})", std::nullopt},
      {R"({"ID": [1]})", std::nullopt},
  };
  for (const auto& [record, expected] : cases) {
    const auto rows = FieldParser::parseSubFormValues("sub", fields, {JSONDictionary(JSON::parse(record))});
    if (!expected) {
      EXPECT_TRUE(rows.empty()) << record;
      continue;
    }
    ASSERT_EQ(rows.size(), 1u) << record;
    EXPECT_EQ(rows[0].entryId, *expected) << record;
    EXPECT_EQ(rows[0].entryType, SubFormEntryType::update) << record;
    // None of the records that give a row contains "a", so this cell comes from the template and
    // was stored under the row's own id.
    EXPECT_EQ(rows[0].entry.count(FieldAccessPath::subFormField("sub", *expected, "a")), 1u) << record;
  }
}

// What a missing or unusable member does depends on the kind of field. A text, a drop-down or a
// decision keeps the template's value when the member is missing, but a checkbox field is emptied,
// even with an initial selection. A decision given the text "yes" becomes false although the
// template says true, while null leaves it alone.
TEST(FieldParserSubFormValues, EachKindReadsItsMemberOrKeepsTheTemplateValue) {
  struct Case {
    const char* name;
    // Each template entry must use the link name "f", since one path serves all the cases.
    const char* field;   // the template entry, link name "f"
    const char* record;  // members besides "ID"
    std::string expected;
  };
  // The expected text is built with URLUtil instead of being written out, so the case without a
  // title or link name checks that the parser passes on just the address, not how URLUtil formats
  // empty parts.
  const std::string site = URLUtil::url(URLUtil::URLElements{"https://example.org", "", ""});
  // Selections from the record are not limited to the template's options: "u9=Zed" is kept while
  // the option count stays 1. A single user is the exception, because the record gives just a key
  // that has to match an option exactly; "U1" does not match "u1", so the template's selection
  // stays. A member inside "response" wins over one of the same name beside it, which is why "a"
  // is chosen and not "z". Outside the Users module a CRM value needs its "_ID" member.
  const std::vector<Case> cases = {
      // Text kinds take the member's text form.
      {"single line from number", R"({"type": 1, "link_name": "f", "initial": "t"})", R"("f": 12.5)", "text:12.5"},
      {"single line from true", R"({"type": 1, "link_name": "f", "initial": "t"})", R"("f": true)", "text:1"},
      {"single line null", R"({"type": 1, "link_name": "f", "initial": "t"})", R"("f": null)", "text:t"},
      {"single line missing", R"({"type": 1, "link_name": "f", "initial": "t"})", R"("g": "x")", "text:t"},
      {"single line object", R"({"type": 1, "link_name": "f", "initial": "t"})", R"("f": {"a": 1})", "text:t"},
      {"date", R"({"type": 10, "link_name": "f"})", R"("f": "12-Jan-2026")", "text:12-Jan-2026"},
      {"rich text", R"({"type": 4, "link_name": "f"})", R"("f": "<b>x</b>")", "text:<b>x</b>"},
      {"formula", R"({"type": 20, "link_name": "f", "value": "1"})", R"("f": 42)", "text:42"},
      {"AI as drop-down, object", R"({"type": 36, "link_name": "f", "quva_base_field_type": 12})",
       R"("f": {"key": "k1", "value": "V"})", "text:k1"},
      {"AI as drop-down, key not text", R"({"type": 36, "link_name": "f", "quva_base_field_type": 12, "initial": "i"})",
       R"("f": {"key": 5})", "text:i"},
      {"AI as single line, object", R"({"type": 36, "link_name": "f", "quva_base_field_type": 1, "initial": "i"})",
       R"("f": {"key": "k1"})", "text:i"},
      // Decision: a JSON Boolean, or a text that is exactly "true".
      {"decision true text", R"({"type": 16, "link_name": "f"})", R"("f": "true")", "decision:true"},
      {"decision TRUE", R"({"type": 16, "link_name": "f"})", R"("f": "TRUE")", "decision:false"},
      {"decision yes", R"({"type": 16, "link_name": "f", "initial": "true"})", R"("f": "yes")", "decision:false"},
      {"decision JSON true", R"({"type": 16, "link_name": "f"})", R"("f": true)", "decision:true"},
      {"decision JSON false", R"({"type": 16, "link_name": "f", "initial": "true"})", R"("f": false)", "decision:false"},
      {"decision number", R"({"type": 16, "link_name": "f", "initial": "true"})", R"("f": 1)", "decision:true"},
      {"decision null", R"({"type": 16, "link_name": "f", "initial": "true"})", R"("f": null)", "decision:true"},
      {"decision missing", R"({"type": 16, "link_name": "f", "initial": "true"})", "", "decision:true"},
      // Users single select: the record names an option by key.
      {"user known", R"({"type": 26, "link_name": "f", "field_select_type": 1, "choices": [{"key": "u1", "value": "Ann"}, {"key": "u2", "value": "Bob"}]})",
       R"("f": "u2")", "single:u2=Bob/options:2"},
      {"user unknown", R"({"type": 26, "link_name": "f", "field_select_type": 1, "value": "u1", "choices": [{"key": "u1", "value": "Ann"}]})",
       R"("f": "U1")", "single:u1=Ann/options:1"},
      {"users multi", R"({"type": 26, "link_name": "f", "field_select_type": 14, "choices": [{"key": "u1", "value": "Ann"}]})",
       R"("f": [{"key": "u1", "value": "Ann"}, {"key": "u9", "value": "Zed"}])", "multi:[u1=Ann;u9=Zed;]/options:1"},
      // Choice kinds: the record's selection among the template's options.
      {"drop-down object", R"({"type": 12, "link_name": "f", "choices": [{"key": "a", "value": "A"}, {"key": "b", "value": "B"}]})",
       R"("f": {"key": "b", "value": "B"})", "single:b=B/options:2"},
      {"drop-down list takes the first", R"({"type": 13, "link_name": "f", "choices": [{"key": "a", "value": "A"}]})",
       R"("f": [{"key": "x", "value": "X &amp; Y"}, {"key": "a", "value": "A"}])", "single:x=X & Y/options:1"},
      {"drop-down missing", R"({"type": 12, "link_name": "f", "initial": "a", "choices": [{"key": "a", "value": "A"}]})",
       "", "template"},
      {"drop-down empty list", R"({"type": 12, "link_name": "f", "initial": "a", "choices": [{"key": "a", "value": "A"}]})",
       R"("f": [])", "template"},
      {"drop-down malformed element", R"({"type": 12, "link_name": "f", "initial": "a", "choices": [{"key": "a", "value": "A"}]})",
       R"("f": [{"key": "b"}])", "template"},
      {"drop-down inside response", R"({"type": 12, "link_name": "f", "choices": [{"key": "a", "value": "A"}]})",
       R"("response": {"f": {"key": "a", "value": "A"}}, "f": {"key": "z", "value": "Z"})", "single:a=A/options:1"},
      {"checkbox missing", R"({"type": 15, "link_name": "f", "initial": "a", "choices": [{"key": "a", "value": "A"}, {"key": "b", "value": "B"}]})",
       "", "multi:[]/options:2"},
      {"multi-select list", R"({"type": 14, "link_name": "f", "choices": [{"key": "a", "value": "A"}]})",
       R"("f": [{"key": "a", "value": "A"}, {"key": "b", "value": "B"}])", "multi:[a=A;b=B;]/options:1"},
      {"integration", R"({"type": 31, "link_name": "f", "module_name": "m", "service_name": "s", "display_fields": []})",
       R"("f": {"key": "t1", "value": "Ticket"})", "single:t1=Ticket/options:0"},
      // CRM: display text and "_ID", or a user of the Users module.
      {"crm with id", R"({"type": 22, "link_name": "f", "module_type": "Leads", "service_type": "crm"})",
       R"("f": "Acme", "f_ID": 77)", "crm:77=Acme/pairs:0"},
      {"crm without id", R"({"type": 22, "link_name": "f", "module_type": "Leads", "service_type": "crm"})",
       R"("f": "Acme")", "template"},
      {"crm users", R"({"type": 22, "link_name": "f", "module_type": "Users", "service_type": "crm"})",
       R"("f": [{"key": "9", "value": "Ann"}])", "crm:9=Ann/pairs:0"},
      {"crm users, text form", R"({"type": 22, "link_name": "f", "module_type": "Users", "service_type": "crm"})",
       R"("f": "Ann", "f_ID": "9")", "crm:9=Ann/pairs:0"},
      // Phone, media, image, URL.
      {"phone object", R"({"type": 27, "link_name": "f"})", R"("f": {"value": 4930123})", "text:4930123"},
      {"phone plain text", R"({"type": 27, "link_name": "f", "initial": "+49301"})", R"("f": "+4930999")", "template"},
      {"file upload", R"({"type": 19, "link_name": "f"})", R"("f": "/files/77_sheet.pdf")", "media:/files/77_sheet.pdf|sheet.pdf"},
      {"signature object", R"({"type": 25, "link_name": "f"})", R"("f": {"src": "x"})", "template"},
      {"image", R"({"type": 18, "link_name": "f", "image_dimension": 1, "image_input_type": 7, "annotate": false})",
       R"("f": {"src": "/img/5_a.png", "title": 3})", "image:/img/5_a.png|3|-|nodata"},
      {"url without title", R"({"type": 17, "link_name": "f"})", R"("f": {"url": "https://example.org"})",
       "text:" + site},
      {"url plain", R"({"type": 17, "link_name": "f"})", R"("f": {"url": "https://e.org", "title": "T", "linkname": "L"})",
       "text:<a href='https://e.org' title='T' target='_blank'>L</a>"},
      {"url without address", R"({"type": 17, "link_name": "f"})", R"("f": {"title": "T"})", "template"},
      // Kinds that take nothing from a record.
      {"auto number", R"({"type": 9, "link_name": "f"})", R"("f": "A-1")", "absent"},
  };
  for (const Case& c : cases) {
    const std::vector<Field> fields = sfpTestTemplate(std::string("[") + c.field + "]");
    // The closing "z" member lets the record end without a trailing comma, and the comma before it
    // is added only if the case has members. An empty case therefore gives {"ID": "r", "z": 0}, a
    // record that does not mention "f".
    const std::string record = std::string(R"({"ID": "r", )") + c.record + (*c.record ? ", " : "") + R"("z": 0})";
    const auto rows = FieldParser::parseSubFormValues("sub", fields, {JSONDictionary(JSON::parse(record))});
    ASSERT_EQ(rows.size(), 1u) << c.name;
    // The row id "r" comes from the record built above. The empty row used for the "template"
    // cases is created with the same id, because the path contains it and a different id would
    // make the comparison read "absent".
    const auto path = FieldAccessPath::subFormField("sub", "r", "f");
    // "template": the record changes nothing, the cell is the one a new row of the template has.
    const std::string expected =
        c.expected == "template" ? sfpTestCell(SubFormField::createEmptyEntry("sub", fields, "r", {}), path) : c.expected;
    EXPECT_EQ(sfpTestCell(rows[0], path), expected) << c.name;
  }
}

TEST(FieldParserSubFormValues, AURLRecordCannotAddMarkupToTheAnchor) {
  // The anchor text puts the title inside a quoted attribute and the link name between tags. A raw
  // quote in the title would end the attribute early, and a raw tag in the link name would become
  // an element of its own.
  const std::vector<Field> fields = sfpTestTemplate(R"([{"type": 17, "link_name": "f"}])");
  const auto rows = FieldParser::parseSubFormValues(
      "sub", fields,
      {JSONDictionary(JSON::parse(R"json({"ID": "r", "f": {"url": "javascript:alert(1)", "title": "x' onclick='y",
                                          "linkname": "<img src=x>"}})json"))});
  ASSERT_EQ(rows.size(), 1u);
  const std::string cell = sfpTestCell(rows[0], FieldAccessPath::subFormField("sub", "r", "f"));
  // The script address must not reach the stored text at all, whereas the title and the link name
  // are kept in an escaped form. That is why the search below looks for the quote together with
  // "onclick", and not for the word alone.
  EXPECT_EQ(cell.find("javascript"), std::string::npos) << cell;
  EXPECT_EQ(cell.find("<img"), std::string::npos) << cell;
  EXPECT_EQ(cell.find("' onclick"), std::string::npos) << cell;
  // The parts still read back as sent.
  const auto parts = URLUtil::url(std::string_view(cell).substr(5));
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->title, std::optional<std::string>("x' onclick='y"));
  EXPECT_EQ(parts->linkName, std::optional<std::string>("<img src=x>"));
}

TEST(FieldParserSubFormValues, NameAndAddressElementsFillTheirPartCells) {
  // Link names and column names differ on purpose, as in "city2" for "district_city" and "lat" for
  // "latitude". An expectation can then show which of the two a part's cell is stored under.
  const std::vector<Field> fields = sfpTestTemplate(R"([
    {"type": 30, "link_name": "addr", "subfields": [
      {"column_name": "district_city", "display_name": "C", "link_name": "city2", "initial": "Rome"},
      {"column_name": "country", "display_name": "Country", "link_name": "country"},
      {"column_name": "latitude", "link_name": "lat"},
      {"column_name": "longitude", "link_name": "lng"}]},
    {"type": 29, "link_name": "who", "subfields": [
      {"column_name": "prefix", "display_name": "P", "link_name": "prefix", "choices": [{"key": "Mr.", "value": "Mr."}, {"key": "Ms.", "value": "Ms."}]},
      {"column_name": "first_name", "display_name": "F", "link_name": "first"}]}])");
  // The expected country is looked up instead of being written out, so the test does not depend on
  // the key of the country or on the length of the list.
  const std::string france = sfpTestChoice(CountryAssetHelper::getCountryPairForValue("France"));
  const std::size_t countries = CountryAssetHelper::countryList().size();
  const std::string countryCell = "single:" + france + "/options:" + std::to_string(countries);
  struct Case {
    const char* name;
    const char* member;  // the record's members
    std::string composite;
    std::string part;
    std::string expected;
  };
  // An element normally fills the part named by its link name. A "latitude" or "longitude" marker
  // sends the value to the part of that name instead, and the marker's presence decides, not its
  // value: the text "false" still routes "1" to "latitude". A marker that cannot be read as a
  // Boolean is ignored, so "country": "yes" stores the plain text "France". A prefix marker on a
  // part without choices stores plain text, and a latitude marker on the same element sends the
  // value to "latitude", even in a name field.
  const std::vector<Case> cases = {
      {"plain part", R"("addr": [{"link_name": "city2", "value": "Paris"}])", "addr", "city2", "text:Paris"},
      {"untouched part keeps the template", R"("addr": [{"link_name": "lng", "value": 2}])", "addr", "city2", "text:Rome"},
      {"latitude marker", R"("addr": [{"link_name": "lat", "value": 12.5, "latitude": true}])", "addr", "latitude",
       "text:12.5"},
      {"latitude marker as text", R"("addr": [{"link_name": "x", "value": "1", "latitude": "false"}])", "addr",
       "latitude", "text:1"},
      {"longitude marker", R"("addr": [{"link_name": "lng", "value": "2.35", "longitude": true}])", "addr",
       "longitude", "text:2.35"},
      {"country marker", R"("addr": [{"link_name": "country", "value": "France", "country": true}])", "addr",
       "country", countryCell},
      {"country marker false", R"("addr": [{"link_name": "country", "value": "France", "country": false}])", "addr",
       "country", countryCell},
      {"country empty", R"("addr": [{"link_name": "country", "value": "", "country": true}])", "addr", "country",
       "single:-/options:" + std::to_string(countries)},
      {"country marker unreadable", R"("addr": [{"link_name": "country", "value": "France", "country": "yes"}])",
       "addr", "country", "text:France"},
      {"element without value", R"("addr": [{"link_name": "city2"}])", "addr", "city2", "text:Rome"},
      {"later element wins", R"("addr": [{"link_name": "city2", "value": "A"}, {"link_name": "city2", "value": "B"}])",
       "addr", "city2", "text:B"},
      {"not a list", R"("addr": {"link_name": "city2", "value": "Paris"})", "addr", "city2", "text:Rome"},
      {"prefix marker", R"("who": [{"link_name": "prefix", "value": "Ms.", "prefix": true}])", "who", "prefix",
       "single:Ms.=Ms./options:2"},
      {"prefix marker on a text part", R"("who": [{"link_name": "first", "value": "Ada", "prefix": true}])", "who",
       "first", "text:Ada"},
      {"prefix marker on a text part, then latitude", R"("who": [{"link_name": "first", "value": "5", "prefix": true, "latitude": true}])",
       "who", "latitude", "text:5"},
  };
  for (const Case& c : cases) {
    const std::string record = std::string(R"({"ID": "r", )") + c.member + "}";
    const auto rows = FieldParser::parseSubFormValues("sub", fields, {JSONDictionary(JSON::parse(record))});
    ASSERT_EQ(rows.size(), 1u) << c.name;
    // The part's path names the composite field as well as the subform, the row and the part,
    // because two composite fields in a row may have parts with the same name.
    EXPECT_EQ(sfpTestCell(rows[0], FieldAccessPath::subFormCompositeField(c.composite, "sub", "r", c.part)), c.expected)
        << c.name;
  }
}

// ---------------------------------------------------------------------------------------------
// The fixture meta end to end, and the lookup table names through the parsed form.

TEST(FieldParserSubFormFixture, TheRecordRowsAndTheShortfallOfEmptyRows) {
  // The same meta is parsed in both modes because the mode should change nothing but the number of
  // empty rows; the record rows and their cells are expected to be the same.
  for (const FormAccessType formType : {FormAccessType::liveForm, FormAccessType::editForm}) {
    FieldParser parser;
    const FieldDetails details = parser.parseAllFieldsV2(sfpTestLayout(testing::kFormMetaSubFormFamily), formType);
    ASSERT_EQ(details.fields.size(), 3u);
    EXPECT_EQ(details.initialFormulaFieldPaths,
              (std::vector<FieldAccessPath>{FieldAccessPath::subFormField("Items", "", "Label")}));
    const auto* items = details.fields[2].typeCast<SubFormField>();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->subformViewType(), SubformViewType::Grid);
    EXPECT_TRUE(items->onAddRowExists());
    EXPECT_TRUE(items->isCustomSortEnabled());
    EXPECT_EQ(items->fields.size(), 13u);
    // The third record has no id and so gives no row, but it still counts when the empty rows are
    // worked out.
    EXPECT_EQ(sfpTestIds(*items, SubFormEntryType::update), (std::vector<std::string>{"4001", "r2"}));
    // Four default rows, three records (one without an id): one empty row outside edit forms.
    EXPECT_EQ(sfpTestIds(*items, SubFormEntryType::add).size(), formType == FormAccessType::editForm ? 0u : 1u);

    const SubFormEntry& first = items->getEntries()[0];
    const auto cell = [&](const std::string& linkName) {
      return sfpTestCell(first, FieldAccessPath::subFormField("Items", "4001", linkName));
    };
    EXPECT_EQ(cell("Label"), "text:First");
    EXPECT_EQ(cell("Qty"), "text:12.5");
    EXPECT_EQ(cell("Done"), "decision:true");
    EXPECT_EQ(cell("Product"), "single:p2=Nut/options:2");
    EXPECT_EQ(cell("Colours"), "multi:[g=Green;]/options:2");
    EXPECT_EQ(cell("Owner"), "single:u1=Ann & Co/options:2");
    EXPECT_EQ(cell("Lead"), "crm:990011=Acme Ltd/pairs:0");
    EXPECT_EQ(cell("Site"), "text:<a href='https://example.org' title='Ex' target='_blank'></a>");
    EXPECT_EQ(cell("Photo"), "image:/img/5_photo.png|Front|-|nodata");
    EXPECT_EQ(cell("Sheet"), "media:/files/77_sheet.pdf|sheet.pdf");
    EXPECT_EQ(cell("Phone"), "text:+4930123456");
    EXPECT_EQ(cell("Seq"), "absent");
    const auto part = [&](const std::string& subField) {
      return sfpTestCell(first, FieldAccessPath::subFormCompositeField("Where", "Items", "4001", subField));
    };
    EXPECT_EQ(part("city2"), "text:Paris");
    EXPECT_EQ(part("latitude"), "text:48.85");
    EXPECT_EQ(part("lat"), "text:");  // the template's coordinate cell stays beside it
    // rfind with position 0 can match only at the start, so this is a prefix check. The number of
    // country options that follows is left open.
    EXPECT_EQ(part("country").rfind("single:" + sfpTestChoice(CountryAssetHelper::getCountryPairForValue("France")), 0), 0u)
        << part("country");

    const SubFormEntry& second = items->getEntries()[1];
    const auto secondCell = [&](const std::string& linkName) {
      return sfpTestCell(second, FieldAccessPath::subFormField("Items", "r2", linkName));
    };
    EXPECT_EQ(secondCell("Label"), "text:New");  // the template's value
    EXPECT_EQ(secondCell("Done"), "decision:true");  // a JSON true
    EXPECT_EQ(secondCell("Lead"), "absent");     // a display text without "_ID"
    EXPECT_EQ(secondCell("Colours"), "multi:[]/options:2");
  }
}

TEST(FieldParserSubFormFixture, ALookupFieldOfASubformGetsItsTableNameThroughTheParsedForm) {
  FieldParser parser;
  const FieldDetails details =
      parser.parseAllFieldsV2(sfpTestLayout(testing::kFormMetaSubFormFamily), FormAccessType::liveForm);
  // The form is built from the parsed fields, so the names below depend on what the parser stored
  // and not on hand-made fields.
  const Form form("ws1", "app1", "orders", details.fields);
  const auto* items = form.getField("Items")->typeCast<SubFormField>();
  ASSERT_NE(items, nullptr);
  // Two rows are needed for the paths below. They differ in their row id alone, which shows
  // whether the id affects the table name.
  ASSERT_GE(items->getEntriesCount(), 2);
  const std::string rowA = items->getEntries()[0].entryId;
  const std::string rowB = items->getEntries()[1].entryId;

  struct Case {
    const char* name;
    FieldAccessPath path;
    std::optional<std::string> expected;
  };
  // The row id plays no part in the name: both rows and the empty id give the same table, so the
  // rows of a subform share it. A path that does not lead to a lookup field gives no name instead
  // of a partly filled one. That covers an unknown field or subform, a section used as a subform,
  // and the parts of composite fields.
  const std::vector<Case> cases = {
      {"main form field", FieldAccessPath::field("City"), "om_main_ws1_app1_City_42"},
      {"subform field, one row", FieldAccessPath::subFormField("Items", rowA, "Product"),
       "om_subform_ws1_app1_orders_7_43"},
      {"subform field, another row", FieldAccessPath::subFormField("Items", rowB, "Product"),
       "om_subform_ws1_app1_orders_7_43"},
      {"subform field, no row", FieldAccessPath::subFormField("Items", "", "Product"),
       "om_subform_ws1_app1_orders_7_43"},
      {"field missing from the template", FieldAccessPath::subFormField("Items", rowA, "Nothing"), std::nullopt},
      {"subform missing from the form", FieldAccessPath::subFormField("Other", rowA, "Product"), std::nullopt},
      {"a section is no subform", FieldAccessPath::subFormField("Main", rowA, "City"), std::nullopt},
      {"part of a subform address", FieldAccessPath::subFormCompositeField("Where", "Items", rowA, "city2"),
       std::nullopt},
      {"part of a main address", FieldAccessPath::compositeField("City", "x"), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DynamicLookupTableName::forField(form, c.path), c.expected) << c.name;
  }

  // The form's own link name is checked like every other part.
  const Form unsafe("ws1", "app1", "orders;drop", details.fields);
  // The name of a subform's table contains the form's link name, as "orders" shows in the cases
  // above, so a semicolon there means that no name is given.
  EXPECT_FALSE(DynamicLookupTableName::forField(unsafe, FieldAccessPath::subFormField("Items", rowA, "Product")).has_value());
  // The name for a main form field holds the workspace, the application and the field but not the
  // form's link name, so the same form still gets one here.
  EXPECT_EQ(DynamicLookupTableName::forField(unsafe, FieldAccessPath::field("City")),
            std::optional<std::string>("om_main_ws1_app1_City_42"));
}

}  // namespace
}  // namespace omcore
