/*
 * Checks how subform rows are encoded, from whole forms down to the default of a single missing
 * cell. itemsOfEveryKind builds a subform with columns of many kinds, and rowsOf puts it in a form
 * of the given mode and returns what the builder writes under items. The first test varies rows
 * and modes, the second the cells of one row, and the third calls constructSubFormFieldValueData
 * directly without a cell.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/form/model/URLUtil.h"
#include "omcore/form/request/ParameterBuilder.h"
#include "testing/RuleFixture.h"

namespace omcore {
namespace {

using testing::itemsCell;
using testing::ruleFixtureBase;
using testing::subFormRow;
using testing::ruleFixtureTextPart;
using Cells = std::unordered_map<FieldAccessPath, FieldValue>;

/// A subform "items" with the columns qty (number), done (decision box), tags (checkbox), kind
/// (drop-down), phone, site (URL), seq (auto-number), addr (address with line1 and the two
/// coordinates), who (CRM, contacts), and its rows.
SubFormField itemsOfEveryKind(std::vector<SubFormEntry> rows, const std::vector<std::string>& deleteIds = {}) {
  SubFormField subForm(ruleFixtureBase(FieldType::subForm, "items"));
  subForm.fields.emplace_back(NumberField(ruleFixtureBase(FieldType::number, "qty")));
  subForm.fields.emplace_back(DecisionBox(ruleFixtureBase(FieldType::decisionBox, "done")));
  subForm.fields.emplace_back(CheckboxField(ruleFixtureBase(FieldType::checkbox, "tags")));
  subForm.fields.emplace_back(DropdownField(ruleFixtureBase(FieldType::dropdown, "kind")));
  subForm.fields.emplace_back(PhoneNumberField(ruleFixtureBase(FieldType::phoneNumber, "phone")));
  subForm.fields.emplace_back(UrlField(ruleFixtureBase(FieldType::url, "site")));
  subForm.fields.emplace_back(AutoNumberField(ruleFixtureBase(FieldType::autoNumber, "seq")));
  AddressField address(ruleFixtureBase(FieldType::address, "addr"));
  // Just line1 is a part. The two coordinates are not listed among the parts, so an address
  // without them writes {"line1":""} and no empty latitude or longitude.
  address.subFields = {ruleFixtureTextPart("line1")};
  subForm.fields.emplace_back(std::move(address));
  CRMField crm(ruleFixtureBase(FieldType::crm, "who"));
  crm.moduleType = ModuleType::contacts;
  subForm.fields.emplace_back(std::move(crm));
  // Rows go in before any is deleted, since deletion looks the row up by its id. An id without a
  // row is passed over, so a mistyped one would leave the subform unchanged.
  for (auto& row : rows) subForm.appendEntry(std::move(row));
  for (const auto& id : deleteIds) {
    if (const auto row = subForm.getEntry(std::string_view(id))) subForm.deleteEntry(*row);
  }
  return subForm;
}

// Goes through constructFieldJSON rather than the row encoder itself, so the choice of encoder for
// a subform field is tested along with the rows. The mode must be set before the builder is made
// from the form.
JSON rowsOf(SubFormField subForm, FormAccessType mode) {
  Form form("acme", "shop", "orders", {Field(std::move(subForm))});
  form.formType = mode;
  const ParameterBuilder builder{std::nullopt, {}, form, false};
  return builder.constructFieldJSON()["items"];
}

/// What an empty row writes: every column by its kind's default.
const char* const kEmptyCells =
    R"("qty":"","tags":[],"kind":"","site":{"value":"","title":"","url":""},"addr":{"line1":""})";

TEST(SubFormRows, AddUpdateAndDeletedRowsInALiveAndAnEditForm) {
  const auto rows = [] {
    return std::vector<SubFormEntry>{
        subFormRow(SubFormEntryType::update, "r1", {{itemsCell("r1", "qty"), TextFieldValue("2")}}),
        subFormRow(SubFormEntryType::add, "new1", {{itemsCell("new1", "qty"), TextFieldValue("5")}}),
        subFormRow(SubFormEntryType::update, "r2", {}),
        subFormRow(SubFormEntryType::update, "r3", {}),
        subFormRow(SubFormEntryType::add, "new2", {}),
    };
  };
  // r3 then r2 deleted (the record's rows), new2 added and deleted again: no trace.
  const std::vector<std::string> deleted{"r3", "r2", "new2"};
  struct Case {
    FormAccessType mode;
    std::string expected;
  };
  const std::string empty = kEmptyCells;
  // Both modes keep r1 and new1, and r1 has its ID in both. The live form says nothing of the
  // deleted rows. The edit form adds row_action and then lists r3 before r2, the order of deletion
  // and not the order in which the rows were appended. new2 is missing from both, as an added row
  // that is deleted again has nothing to remove from the record.
  const std::vector<Case> cases{
      {FormAccessType::liveForm,
       R"([{"ID":"r1","qty":"2","tags":[],"kind":"","site":{"value":"","title":"","url":""},"addr":{"line1":""}},)"
       R"({"qty":"5","tags":[],"kind":"","site":{"value":"","title":"","url":""},"addr":{"line1":""}}])"},
      {FormAccessType::editForm,
       R"([{"row_action":"update","ID":"r1","qty":"2","tags":[],"kind":"","site":{"value":"","title":"","url":""},"addr":{"line1":""}},)"
       R"({"row_action":"add","qty":"5","tags":[],"kind":"","site":{"value":"","title":"","url":""},"addr":{"line1":""}},)"
       R"({"ID":"r3","row_action":"delete"},{"ID":"r2","row_action":"delete"}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(caseName(c.mode));
    EXPECT_EQ(rowsOf(itemsOfEveryKind(rows(), deleted), c.mode), JSON::parse(c.expected));
  }
  // A row that came without cells writes the defaults; a delete row among the entries writes nothing.
  auto withDeleteRow = rows();
  withDeleteRow.push_back(subFormRow(SubFormEntryType::delete_, "gone", {}));
  // Six rows go in, the five from above and the delete row, and five come out. The delete row is
  // skipped inside the loop over the entries.
  EXPECT_EQ(rowsOf(itemsOfEveryKind(withDeleteRow), FormAccessType::liveForm).size(), 5u);
  EXPECT_EQ(rowsOf(itemsOfEveryKind({subFormRow(SubFormEntryType::add, "x", {})}), FormAccessType::liveForm),
            JSON::parse("[{" + empty + "}]"));
}

// Each case is a single added row in a live form, so neither ID nor row_action appears and the
// expected object holds cells alone. Columns without a cell show their defaults in every case.
TEST(SubFormRows, CellsOfEachKind) {
  struct Case {
    std::string name;
    Cells cells;
    std::string expected;
  };
  const auto url = [](std::string text) { return TextFieldValue(std::move(text)); };
  // Text that is no anchor counts as no URL, so "just text" is lost and all three keys are empty.
  // In an anchor the visible text A becomes value and the address becomes url; a missing title
  // drops its key. The decision is a JSON boolean, not a text. The CRM record splits into who_ID
  // for its id and who for its value. Coordinates are written as a pair, so a latitude alone
  // leaves the address as if it had none.
  const std::vector<Case> cases{
      {"a URL cell of plain text", {{itemsCell("x", "site"), url("just text")}},
       R"({"qty":"","tags":[],"kind":"","site":{"value":"","title":"","url":""},"addr":{"line1":""}})"},
      {"a URL anchor", {{itemsCell("x", "site"), url(URLUtil::url({"https://a.test", "Home", "A"}))}},
       R"({"qty":"","tags":[],"kind":"","site":{"value":"A","title":"Home","url":"https://a.test"},"addr":{"line1":""}})"},
      {"a URL anchor without a title", {{itemsCell("x", "site"), url("<a href='https://a.test'>A</a>")}},
       R"({"qty":"","tags":[],"kind":"","site":{"value":"A","url":"https://a.test"},"addr":{"line1":""}})"},
      {"a decision and a CRM record",
       {{itemsCell("x", "done"), DecisionFieldValue(true)}, {itemsCell("x", "who"), [] {
          CRMFieldValue record;
          record.id = "9";
          record.value = "Eve";
          return record;
        }()}},
       R"({"qty":"","done":true,"tags":[],"kind":"","site":{"value":"","title":"","url":""},"addr":{"line1":""},"who_ID":"9","who":"Eve"})"},
      {"an address with both coordinates",
       {{FieldAccessPath::subFormCompositeField("addr", "items", "x", "line1"), TextFieldValue("1 Main St")},
        {FieldAccessPath::subFormCompositeField("addr", "items", "x", "latitude"), TextFieldValue("12.5")},
        {FieldAccessPath::subFormCompositeField("addr", "items", "x", "longitude"), TextFieldValue("77.25")}},
       R"({"qty":"","tags":[],"kind":"","site":{"value":"","title":"","url":""},"addr":{"line1":"1 Main St","latitude":"12.5","longitude":"77.25"}})"},
      {"an address with a latitude only",
       {{FieldAccessPath::subFormCompositeField("addr", "items", "x", "latitude"), TextFieldValue("12.5")}},
       R"({"qty":"","tags":[],"kind":"","site":{"value":"","title":"","url":""},"addr":{"line1":""}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rowsOf(itemsOfEveryKind({subFormRow(SubFormEntryType::add, "x", c.cells)}), FormAccessType::liveForm),
              JSON::parse("[" + c.expected + "]"));
  }
}

TEST(SubFormRows, MissingCellDefaultsByKind) {
  // Three kinds of answer: "" for texts and single choices, an empty array for multiple choices,
  // and no value for kinds whose key is left out, such as a decision box or a phone number. CRM
  // gives "" here, yet a row without that cell has no key for it, because constructFieldData skips
  // the column before asking.
  const std::vector<std::pair<FieldType, std::optional<JSON>>> cases{
      {FieldType::singleLine, JSON("")},  {FieldType::formula, JSON("")},   {FieldType::quva, JSON("")},
      {FieldType::dropdown, JSON("")},    {FieldType::image, JSON("")},     {FieldType::crm, JSON("")},
      {FieldType::newRadio, JSON("")},    {FieldType::checkbox, JSON::array()}, {FieldType::usersMultiSelect, JSON::array()},
      {FieldType::decisionBox, std::nullopt}, {FieldType::phoneNumber, std::nullopt}, {FieldType::name, std::nullopt},
      {FieldType::ar, std::nullopt},      {FieldType::unknown, std::nullopt},
      {FieldType::url, JSON{{"value", ""}, {"title", ""}, {"url", ""}}}, {FieldType::address, JSON("")}};
  for (const auto& [type, expected] : cases) {
    EXPECT_EQ(ParameterBuilder::constructSubFormFieldValueData(type, nullptr), expected) << caseName(type);
  }
  // An address part that is a choice without a selection gives nothing.
  const FieldValue unchosen = SingleSelectChoiceFieldValue();
  // Unlike a null cell, which gives "" for an address. Within a row the difference disappears,
  // since compositeCellParts writes "" for both.
  EXPECT_EQ(ParameterBuilder::constructSubFormFieldValueData(FieldType::address, &unchosen), std::nullopt);
}

}  // namespace
}  // namespace omcore
