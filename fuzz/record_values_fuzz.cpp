// Record values of an edited record: the record data beside a form meta is laid into the form's
// fields by FieldValueParser, subform rows included. Whatever the record holds, the pass must not
// throw, must keep the field list's length and order, and must finish.
//
// Each input is used twice: as JSON (a record object, or a bare list of subform rows), which
// libFuzzer mutates; and as the seed of a generated record whose keys are the link names of a form
// with a field of every kind (and their "_ID" companions) and whose values take every JSON shape
// the kinds read, so each kind's reader is reached even from inputs that are not JSON. Both go
// over the fields as parsed and over a copy whose choice lists are all fully loaded, so the
// template growth of subform rows runs too.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/FuzzChoices.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/definition/FieldValueParser.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/platform/Error.h"
#include "testing/FormRecordFixture.h"

namespace {

using omcore::Field;
using omcore::JSON;
using omcore::fuzzing::FuzzChoices;


constexpr std::array<const char*, 20> kRecordValuesFuzzMembers = {
    "key", "value", "id", "text", "url", "title", "link_name", "src_text", "link", "dial_code",
    "model", "annotation", "ID", "country", "prefix", "first_name", "address_line_1", "geometry", "position", "x"};

constexpr std::array<const char*, 12> kRecordValuesFuzzTexts = {
    "", "true", "True", "k9", "+91", "+91 98400", "INDIA", "A &amp; B", "javascript:alert(1)",
    "<a href='https://x.example' title='t'>n</a>", "/files/12_a.pdf", "&#0;&#x110000;"};

JSON recordValuesFuzzValue(FuzzChoices& bytes, int depth) {
  switch (bytes.next() % (depth > 3 ? 6 : 9)) {
    case 0: return nullptr;
    case 1: return bytes.next() % 2 == 0;
    case 2: return static_cast<std::int64_t>(bytes.next()) - 64;
    case 3: return static_cast<double>(bytes.next()) / 3.0;
    case 4: return kRecordValuesFuzzTexts[bytes.next() % kRecordValuesFuzzTexts.size()];
    case 5: return std::string(bytes.next() % 6, static_cast<char>(bytes.next()));
    case 6: {
      JSON list = JSON::array();
      const int count = bytes.next() % 4;
      for (int i = 0; i < count; ++i) list.push_back(recordValuesFuzzValue(bytes, depth + 1));
      return list;
    }
    default: {
      JSON object = JSON::object();
      const int count = bytes.next() % 4;
      for (int i = 0; i < count; ++i) {
        object[kRecordValuesFuzzMembers[bytes.next() % kRecordValuesFuzzMembers.size()]] =
            recordValuesFuzzValue(bytes, depth + 1);
      }
      return object;
    }
  }
}

// A record over the link names of `fields` (and, for a subform, rows over its template's).
JSON recordValuesFuzzRecord(FuzzChoices& bytes, const std::vector<Field>& fields, int depth) {
  JSON record = JSON::object();
  const int count = bytes.next() % 12;
  for (int i = 0; i < count && !fields.empty(); ++i) {
    const Field& field = fields[bytes.next() % fields.size()];
    std::string key = field->linkName();
    if (bytes.next() % 8 == 0) key += "_ID";
    const auto* subForm = field.typeCast<omcore::SubFormField>();
    if (subForm != nullptr && depth == 0 && bytes.next() % 2 == 0) {
      JSON rows = JSON::array();
      const int rowCount = bytes.next() % 5;
      for (int row = 0; row < rowCount; ++row) {
        JSON rowObject = recordValuesFuzzRecord(bytes, subForm->fields, depth + 1);
        if (bytes.next() % 4 != 0) rowObject["ID"] = "r" + std::to_string(bytes.next() % 3);
        rows.push_back(std::move(rowObject));
      }
      record[key] = std::move(rows);
    } else {
      record[key] = recordValuesFuzzValue(bytes, depth + 1);
    }
  }
  return record;
}

// Every choice list fully loaded, so appending to choices (and growing subform templates) runs.
void recordValuesFuzzLoadAllChoices(Field& field) {
  if (auto* choice = field.edit<omcore::ChoiceFieldProtocol>()) choice->fetchedAllChoices = true;
  if (auto* single = field.edit<omcore::SingleSelectChoiceFieldProtocol>()) single->fieldValue.allChoicesLoaded = true;
  if (auto* multi = field.edit<omcore::MultiSelectChoiceFieldProtocol>()) multi->fieldValue.allChoicesLoaded = true;
  if (auto* subForm = field.edit<omcore::SubFormField>()) {
    for (Field& templateField : subForm->fields) recordValuesFuzzLoadAllChoices(templateField);
  }
}

const std::vector<std::vector<Field>>& recordValuesFuzzForms() {
  static const std::vector<std::vector<Field>> forms = [] {
    std::vector<Field> parsed = omcore::testing::formRecordFixtureFields();
    std::vector<Field> loaded = parsed;
    for (Field& field : loaded) recordValuesFuzzLoadAllChoices(field);
    return std::vector<std::vector<Field>>{parsed, loaded};
  }();
  return forms;
}

void recordValuesFuzzRun(const JSON& record) {
  for (const std::vector<Field>& fields : recordValuesFuzzForms()) {
    omcore::FieldValueParser parser(record, omcore::testing::formRecordFixtureIndex(fields), fields);
    parser.iterateFields();
    if (parser.getFields().size() != fields.size()) std::abort();
    for (std::size_t position = 0; position < fields.size(); ++position) {
      if (parser.getFields()[position]->linkName() != fields[position]->linkName()) std::abort();
    }
    // A bare list is read as the rows of the subform.
    if (record.is_array()) {
      const auto* subForm = fields.back().typeCast<omcore::SubFormField>();
      const auto index = omcore::testing::formRecordFixtureIndex(subForm->fields);
      omcore::SubFormField working = *subForm;
      for (const JSON& row : record) {
        auto result = omcore::FieldValueParser::getSubFormEntry(working, index, row);
        working = std::move(result.mutatedSubFormField);
        if (working.fields.size() != subForm->fields.size()) std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const omcore::Data bytes(data, data + size);
  const JSON json = omcore::detail::decodeJSON(bytes);
  if (!json.is_discarded()) recordValuesFuzzRun(json);
  FuzzChoices generator(data, size);
  while (!generator.done()) {
    recordValuesFuzzRun(recordValuesFuzzRecord(generator, recordValuesFuzzForms().front(), 0));
  }
  return 0;
}
